// The sender-authentication check objects of the receive service as the configuration keeps them: one
// settings text per named check. The one check built here is SPF (object "SPF"), whose settings text is a
// comma-separated list of key=value pairs:
//     enabled=1            check senders at all (default 0)
//     truesource=1         check again against the true source IP found in the Received lines (default 0)
//     header=1             add the Received-SPF header line to accepted messages (default 1)
//     pass=accept fail=reject softfail=log neutral=accept none=accept temperror=accept permerror=log
//                          the action per SPF result (these are the defaults): accept (pass quietly), log
//                          (pass, with a log record), reject (refuse with 550), tempfail (refuse with 451)
// Unknown keys and unreadable values are ignored (their defaults stay).
// The configuration stores the objects as a list of encoded "name;settings" lines (family/sysconfig).
#pragma once

#include <map>
#include <string>

struct SPFSettings {
  enum Action { ACTION_ACCEPT = 0, ACTION_LOG = 1, ACTION_REJECT = 2, ACTION_TEMPFAIL = 3 };
  // The SPF results, in the order of the action table.
  enum Result { RESULT_PASS, RESULT_FAIL, RESULT_SOFTFAIL, RESULT_NEUTRAL, RESULT_NONE, RESULT_TEMPERROR,
                RESULT_PERMERROR, RESULT_COUNT };

  bool enabled = false;
  bool checkTrueSource = false;
  bool addHeader = true;
  Action actions[RESULT_COUNT] = {ACTION_ACCEPT, ACTION_REJECT, ACTION_LOG,    ACTION_ACCEPT,
                                  ACTION_ACCEPT, ACTION_ACCEPT, ACTION_LOG};

  static SPFSettings Parse(const std::wstring& text);
  std::wstring Format() const;
  // "pass", "fail", ... as RFC 7208 names the results.
  static const char* ResultName(Result result);

  bool operator==(const SPFSettings& other) const;
};

class EmailAuthenticationObjects {
 public:
  using Map = std::map<std::wstring, std::wstring>;
  static constexpr const wchar_t* kSPF = L"SPF";

  const Map& getObjects() const { return m_objects; }
  // Adds or replaces the object's settings.
  void setObject(const std::wstring& name, const std::wstring& settings) { m_objects[name] = settings; }
  // False (settings untouched) when there is no object of that name.
  bool getObject(const std::wstring& name, std::wstring& settings) const;
  bool removeObject(const std::wstring& name) { return m_objects.erase(name) != 0; }
  bool isEmpty() const { return m_objects.empty(); }

  // The SPF object's settings (defaults, SPF off, when there is none).
  SPFSettings getSPFSettings() const;
  void setSPFSettings(const SPFSettings& settings) { setObject(kSPF, settings.Format()); }

  bool operator==(const EmailAuthenticationObjects& other) const = default;

 private:
  Map m_objects;
};
