// The tag factory family: a maker of tag objects keyed by tag name. A maker is told the closing flag of the tag
// it makes; makers of tags that are never closing ignore it, and one maker serves a class shared by several
// names by giving each object the name it was registered under.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "htmldocreader/amShortName.h"

template <class Base>
class AbstractFactory {
 public:
  virtual ~AbstractFactory() = default;
  // A new object owned by the caller, or null when memory ran out.
  virtual Base* Create(const std::string& name, bool closing) const = 0;
};

// Creates T with the closing flag.
template <class T, class Base>
class factory_bool : public AbstractFactory<Base> {
 public:
  Base* Create(const std::string&, bool closing) const override { return new (std::nothrow) T(closing); }
};

// Creates T without it: such tags are never closing.
template <class T, class Base>
class factory_nobool : public AbstractFactory<Base> {
 public:
  Base* Create(const std::string&, bool) const override { return new (std::nothrow) T(); }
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
};

template <class Factory>
class FactoryManager {
 public:
  FactoryManager() = default;
  FactoryManager(const FactoryManager&) = delete;
  FactoryManager& operator=(const FactoryManager&) = delete;

  void Register(const std::string& key, std::unique_ptr<Factory> maker) {
    if (uint64_t shortKey = amShortName::Key(key)) {
      auto at = std::lower_bound(m_short.begin(), m_short.end(), shortKey, KeyBelow);
      if (at == m_short.end() || at->first != shortKey) at = m_short.emplace(at, shortKey, nullptr);
      at->second = maker.get();
    }
    m_factories[key] = std::move(maker);
  }
  // Null for a key not registered.
  const Factory* Find(const std::string& key) const {
    if (uint64_t shortKey = amShortName::Key(key)) {  // every tag name looks itself up: no hashing for short ones
      auto at = std::lower_bound(m_short.begin(), m_short.end(), shortKey, KeyBelow);
      return at != m_short.end() && at->first == shortKey ? at->second : nullptr;
    }
    auto it = m_factories.find(key);
    return it == m_factories.end() ? nullptr : it->second.get();
  }

 private:
  static bool KeyBelow(const std::pair<uint64_t, const Factory*>& entry, uint64_t key) { return entry.first < key; }

  std::unordered_map<std::string, std::unique_ptr<Factory>> m_factories;
  std::vector<std::pair<uint64_t, const Factory*>> m_short;  // the short keys' makers, sorted by key
};
