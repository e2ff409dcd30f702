// The small factory family behind the command registry: an abstract maker of objects of a base class, a
// maker per concrete class, and a manager that maps keys to makers and owns them.
#pragma once

#include <map>
#include <memory>
#include <new>

template <class Base>
class AbstractFactory {
 public:
  virtual ~AbstractFactory() = default;
  // A new object owned by the caller; null when memory ran out.
  virtual std::unique_ptr<Base> Create() = 0;
};

template <class T, class Base>
class factory : public AbstractFactory<Base> {
 public:
  std::unique_ptr<Base> Create() override { return std::unique_ptr<Base>(new (std::nothrow) T()); }
};

template <class Factory, class Key>
class FactoryManager {
 public:
  FactoryManager() = default;
  virtual ~FactoryManager() = default;
  FactoryManager(const FactoryManager&) = delete;
  FactoryManager& operator=(const FactoryManager&) = delete;

  void Register(const Key& key, std::unique_ptr<Factory> maker) { m_Factories[key] = std::move(maker); }
  // A read-only lookup: null for a key not registered.
  Factory* Find(const Key& key) const {
    auto it = m_Factories.find(key);
    return it == m_Factories.end() ? nullptr : it->second.get();
  }
  size_t GetCount() const { return m_Factories.size(); }

 private:
  std::map<Key, std::unique_ptr<Factory>> m_Factories;
};
