// The footer rule the rules host runs on every message of a rule. For each message it decides from the envelope sender and recipients whether the message gets the footer
// or banner (only mail from or to the rule's domain does), splits recipients outside the domain off into a
// message file of their own that gets nothing, and adds the footer or banner (AddFooter), made from the
// template with the message's and the sender's directory values. A message that
// carries signed or encrypted content keeps it whole inside an attached message/rfc822 part instead.
// Each message's text goes from the template straight onto that message and is never written back into the
// settings record, so no message's values stay behind in it.
//
// The split is safe: the copy for the outside recipients is written, synced and moved to a new ".msg" name
// beside the message (never replacing a file) before any recipient leaves the message; when any step fails,
// every recipient stays on the message, no temporary file is left and an error is traced.
//
// The host calls one rule object from one thread at a time.
#pragma once

#include <optional>

#include "family/pluginhost/PlugIn.h"
#include "footerplugin/CFooter.h"
#include "platform/afx/CString.h"

class CMimeLetter2;
class CRecipArray;
class IAttachment;

class FootersPI : public PlugIn {
  DECLARE_DYNCREATE(FootersPI)

 public:
  FootersPI();
  ~FootersPI() override;

  // Always MOVEMENT_CONTINUE.
  Movement Execute(CObject* message) override;
  void Clear() override;
  // 0 without a store; else the result of loading the settings record. Reads "LocalAdmin" from the private store.
  int LoadConfigParms(IDataStore* store) override;

  int MatchUser(const wchar_t* address);
  int MatchExchangeUser(const wchar_t* address);
  static int IsExchangeAddress(const wchar_t* address);
  // A free "__s<GUID>.tmp" name in the folder of messagePath; empty when none can be made.
  static void GetSplitFile(const wchar_t* messagePath, CString& out);
  void AddFooter(CMimeLetter2* message);
  // The footer text for the message: the template's directory tags and "$" codes filled (see
  // FooterExpansion.cpp); the current text when there is no template.
  CString ExpandFooterText(CMimeLetter2* message);
  // HTML-escapes plain text: & " ' > <.
  static CString ReplaceSpecialChars(CString text);
  // 1 when a part of the tree from head on is marked as digitally managed.
  static int HasDigitallyManagedPart(IAttachment* head);

  CFooter& GetFooter() { return m_Footer; }
  int IsExchangeMode() const { return m_bExchangeMode; }

 private:
  // Writes a copy of the message for `outside` into a new ".msg" file and only then takes them off the
  // message; false (nothing changed) on any failure.
  bool SplitOff(CMimeLetter2& message, const CRecipArray& outside);
  // Attaches the stored message whole as message/rfc822 after removing its parts; false (nothing changed)
  // when the work folder, the embedded file or the copy cannot be had.
  bool PrepareDigitallyManaged(CMimeLetter2& message, CString& embeddedPath);
  void AttachEmbedded(CMimeLetter2& message, const CString& embeddedPath);
  // AddFooter with the text already made (ExpandFooterText) while the message held every recipient it came with.
  void AddFooter(CMimeLetter2* message, const std::optional<CString>& expanded);
  CString ReadPrivateString(const wchar_t* key) const;

  CFooter m_Footer;
  int m_bExchangeMode = 0;
  CString LocalAdmin;
};
