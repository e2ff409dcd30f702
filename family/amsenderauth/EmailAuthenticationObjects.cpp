// Sender-authentication settings; see EmailAuthenticationObjects.h.
#include "family/amsenderauth/EmailAuthenticationObjects.h"

#include <cwctype>

namespace {

// Indexed by the Result values, so this order must follow that enum; Apply and Format both rely on
// it.
const wchar_t* const kResultKeys[SPFSettings::RESULT_COUNT] = {L"pass", L"fail", L"softfail", L"neutral",
                                                              L"none", L"temperror", L"permerror"};
// Each name's index is cast to Action, so its position is the action's value.
const wchar_t* const kActionNames[] = {L"accept", L"log", L"reject", L"tempfail"};

// Trims white space and also lowercases, so "  Enabled " matches the key "enabled" and a value
// such as "YES" matches "yes".
std::wstring Trim(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  std::wstring trimmed = text.substr(begin, end - begin);
  for (wchar_t& ch : trimmed) ch = static_cast<wchar_t>(std::towlower(ch));
  return trimmed;
}

// An unrecognised word returns false and leaves out unchanged, so the previous value stays.
bool ParseFlag(const std::wstring& value, bool& out) {
  if (value == L"1" || value == L"true" || value == L"yes" || value == L"on") out = true;
  else if (value == L"0" || value == L"false" || value == L"no" || value == L"off") out = false;
  else return false;
  return true;
}

// An unknown key or action word is ignored, and a result key with an unknown action keeps the
// action it had.
void Apply(SPFSettings& settings, const std::wstring& key, const std::wstring& value) {
  if (key == L"enabled") ParseFlag(value, settings.enabled);
  else if (key == L"truesource") ParseFlag(value, settings.checkTrueSource);
  else if (key == L"header") ParseFlag(value, settings.addHeader);
  for (int result = 0; result < SPFSettings::RESULT_COUNT; ++result) {
    if (key != kResultKeys[result]) continue;
    for (int action = 0; action < 4; ++action) {
      if (value == kActionNames[action]) settings.actions[result] = static_cast<SPFSettings::Action>(action);
    }
  }
}

}  // namespace

SPFSettings SPFSettings::Parse(const std::wstring& text) {
  SPFSettings settings;
  size_t start = 0;
  // The <= runs one more piece after the last comma, so "a=1," ends with an empty piece, and empty
  // text still yields the defaults. Pieces without '=' are skipped, and a repeated key takes its
  // last value.
  while (start <= text.size()) {
    size_t end = text.find(L',', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring pair = text.substr(start, end - start);
    const size_t equals = pair.find(L'=');
    if (equals != std::wstring::npos) Apply(settings, Trim(pair.substr(0, equals)), Trim(pair.substr(equals + 1)));
    start = end + 1;
  }
  return settings;
}

// Writes every field in the form Parse reads, so Parse(Format()) gives an equal object.
std::wstring SPFSettings::Format() const {
  std::wstring text = std::wstring(L"enabled=") + (enabled ? L"1" : L"0") + L",truesource=" +
                      (checkTrueSource ? L"1" : L"0") + L",header=" + (addHeader ? L"1" : L"0");
  for (int result = 0; result < RESULT_COUNT; ++result)
    text += std::wstring(L",") + kResultKeys[result] + L"=" + kActionNames[actions[result]];
  return text;
}

const char* SPFSettings::ResultName(Result result) {
  static const char* const names[RESULT_COUNT] = {"pass", "fail", "softfail", "neutral", "none", "temperror",
                                                  "permerror"};
  // A value out of range is named "none".
  return result >= 0 && result < RESULT_COUNT ? names[result] : "none";
}

bool SPFSettings::operator==(const SPFSettings& other) const {
  if (enabled != other.enabled || checkTrueSource != other.checkTrueSource || addHeader != other.addHeader)
    return false;
  for (int result = 0; result < RESULT_COUNT; ++result) {
    if (actions[result] != other.actions[result]) return false;
  }
  return true;
}

// Leaves settings untouched when name is absent.
bool EmailAuthenticationObjects::getObject(const std::wstring& name, std::wstring& settings) const {
  const Map::const_iterator it = m_objects.find(name);
  if (it == m_objects.end()) return false;
  settings = it->second;
  return true;
}

SPFSettings EmailAuthenticationObjects::getSPFSettings() const {
  std::wstring text;
  // A missing SPF object gives the default settings.
  return getObject(kSPF, text) ? SPFSettings::Parse(text) : SPFSettings();
}
