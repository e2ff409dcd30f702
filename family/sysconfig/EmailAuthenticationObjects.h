// The settings of the sender-authentication checks (SPF and the like) of the receive service, kept for
// the sender-authentication library: one settings text per named check object, whose inner form is
// that library's own. Stored as a list of encoded "name;settings" lines.
#pragma once

#include <map>
#include <string>

class EmailAuthenticationObjects {
 public:
  using Map = std::map<std::wstring, std::wstring>;

  const Map& getObjects() const { return m_objects; }
  // Adds or replaces the object's settings.
  void setObject(const std::wstring& name, const std::wstring& settings) { m_objects[name] = settings; }
  // False (settings untouched) when there is no object of that name.
  bool getObject(const std::wstring& name, std::wstring& settings) const;
  bool removeObject(const std::wstring& name) { return m_objects.erase(name) != 0; }
  bool isEmpty() const { return m_objects.empty(); }

  bool operator==(const EmailAuthenticationObjects& other) const = default;

 private:
  Map m_objects;
};
