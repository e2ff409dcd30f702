// The tag factory family: a maker of tag objects keyed by tag name. A maker is told the closing flag of the tag
// it makes; makers of tags that are never closing ignore it, and one maker serves a class shared by several
// names by giving each object the name it was registered under.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "htmldocreader/amShortNameMap.h"

template <class Base>
class AbstractFactory {
 public:
  virtual ~AbstractFactory() = default;
  // A new object owned by the caller, or null when memory ran out.
  virtual Base* Create(const std::string& name, bool closing) const = 0;
  // Makes an object this maker made before into what Create would make now (Base::Renew(closing) sets it back
  // to a new one's state), so a parse can reuse its objects.
  virtual void Renew(Base& made, const std::string& name, bool closing) const = 0;
  // The maker's number in its registry, from 0 up: where a parse keeps the objects it made for reuse.
  size_t Slot() const { return m_slot; }

 private:
  template <class>
  friend class FactoryManager;
  size_t m_slot = 0;
};

// Creates T with the closing flag.
template <class T, class Base>
class factory_bool : public AbstractFactory<Base> {
 public:
  Base* Create(const std::string&, bool closing) const override { return new (std::nothrow) T(closing); }
  void Renew(Base& made, const std::string&, bool closing) const override { made.Renew(closing); }
};

// Creates T without it: such tags are never closing.
template <class T, class Base>
class factory_nobool : public AbstractFactory<Base> {
 public:
  Base* Create(const std::string&, bool) const override { return new (std::nothrow) T(); }
  void Renew(Base& made, const std::string&, bool) const override { made.Renew(false); }
};

// Creates T with the closing flag and names it as registered.
template <class T, class Base>
class factory_setID : public AbstractFactory<Base> {
 public:
  Base* Create(const std::string& name, bool closing) const override {
    T* made = new (std::nothrow) T(closing);
    if (made != nullptr) made->SetName(name);
    return made;
  }
  void Renew(Base& made, const std::string& name, bool closing) const override {
    made.Renew(closing);
    made.SetName(name);
  }
};

template <class Factory>
class FactoryManager {
 public:
  FactoryManager() = default;
  FactoryManager(const FactoryManager&) = delete;
  FactoryManager& operator=(const FactoryManager&) = delete;

  // A key registered again keeps the last maker (in the slot of the first).
  void Register(const std::string& key, std::unique_ptr<Factory> maker) {
    auto known = m_factories.find(key);
    maker->m_slot = known != m_factories.end() ? known->second->m_slot : m_factories.size();
    if (!m_short.Put(key, maker.get())) m_long = true;
    m_factories[key] = std::move(maker);
  }
  // How many makers there are (their slots are below this).
  size_t Size() const { return m_factories.size(); }
  // Null for a key not registered.
  const Factory* Find(const std::string& key) const {
    // Every tag name looks itself up: short ones are found without hashing a string.
    if (const Factory* const* maker = m_short.Find(key)) return *maker;
    if (!m_long) return nullptr;
    auto it = m_factories.find(key);
    return it == m_factories.end() ? nullptr : it->second.get();
  }

 private:
  std::unordered_map<std::string, std::unique_ptr<Factory>> m_factories;
  amShortNameMap<const Factory*> m_short;  // the makers of the short keys
  bool m_long = false;                     // whether some key is not in m_short
};
