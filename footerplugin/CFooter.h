// One footer rule's settings: the domain it applies to, the footer or banner text with its placement
// switches, and the directory query tables (server rows and attribute rows) that can fill the text per
// sender. Read from and written to the rule's data store as named values:
//   "DomainName" string, "AddAsBanner" / "OverrideFooters" / "LDAPEnabled" integers 0 or 1,
//   "FooterText" one string, or chunks "NN:<247 characters>" when the text is 251 characters or longer,
//   "LDAPServer" / "LDAPAttrib" one string per cell, each behind its row prefix "NN:01:", "NN:02:", ...
// The record keeps a borrowed pointer to the store it last loaded from or saved to; the caller keeps that
// store alive while the record may use it. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/afx/CString.h"

class CFooterProfileSource;
class CLDAPProviderFactory;
class IDataStore;
class IDataStoreData;

class CFooter {
 public:
  // Bits of the flag word.
  static constexpr uint32_t kOverrideFooters = 2;
  static constexpr uint32_t kAddAsBanner = 4;
  static constexpr uint32_t kLDAPEnabled = 8;
  // Kinds of query list.
  static constexpr int kServerList = 0;
  static constexpr int kAttributeList = 1;

  CFooter();
  virtual ~CFooter();
  CFooter(const CFooter&) = delete;
  CFooter& operator=(const CFooter&) = delete;

  // 0 with no store or when a stored text chunk is malformed, else 1. The query tables are not read here.
  int Load(IDataStore* pStore);
  // 0 at the first failing write, else 1.
  int Save(IDataStore* pStore);

  const CString& GetDomainName() const { return DomainName; }
  void SetDomainName(const CString& domain) { DomainName = domain; }
  const CString& GetFooterText() const { return m_strFooterText; }
  void SetFooterText(const CString& text) { m_strFooterText = text; }
  // The text as configured; taken from the current text the first time it is asked for.
  const CString& GetFooterTemplate();
  bool IsOverrideFooters() const { return (m_dwFlags & kOverrideFooters) != 0; }
  bool IsAddAsBanner() const { return (m_dwFlags & kAddAsBanner) != 0; }
  bool IsLDAPEnabled() const { return (m_dwFlags & kLDAPEnabled) != 0; }
  uint32_t GetFlags() const { return m_dwFlags; }
  void SetFlags(uint32_t flags) { m_dwFlags = flags; }

  // 1 when the administrator's text (the template once taken, else the current text) holds both "<html>" and
  // "</html>", ASCII letters compared without case.
  int IsHTML() const;
  static int IsHTMLText(const CString& text);

  // Replaces the "LDAPServer" and "LDAPAttrib" values of the kept store with the two lists; 0 with no store
  // or at the first failing write.
  int SaveQueryLists();
  // Reads whichever of the two tables the kept store holds; a malformed table leaves its list unchanged.
  int LoadQueryLists();
  // Parses one stored table into the server list (kind 0, pairs) or the attribute list (kind 1, triples);
  // 0 when the table is malformed, and then the list keeps its content.
  int ParseQueryRows(const IDataStoreData* pItem, int kind);
  // Server list: server, query, server, query, ...; attribute list: attribute, tag, default, ...
  void SetQueryList(const std::vector<CString>& list, int kind);
  std::vector<CString> GetQueryList(int kind) const;

  // Replaces every "@@@<tag>@@@" of the current text by the value the sender's directory entry gives for the
  // tag's attribute, else by the row's default. The servers are asked in table order with each row's query,
  // "%e" standing for the sender (escaped as a filter value); the first that finds exactly one person entry
  // gives the values. Unreachable servers only give the defaults. 0 (text unchanged) when the stored query
  // tables are malformed, else 1.
  int FillFooterTextWithLDAPData(const wchar_t* sender);
  // What a tag stands for: the sender's directory value, or the row's default when the entry gives none.
  struct DirectoryValue {
    CString tag;
    CString value;
    bool fromDirectory = false;
  };
  // The values of every attribute row, in table order, looked up as FillFooterTextWithLDAPData does; 0 (no
  // values) when the query tables are malformed or no directory provider can be had.
  int GetDirectoryValues(const wchar_t* sender, std::vector<DirectoryValue>& values);
  // Drops the directory profiles kept from the administration server, so the next fill fetches them.
  void ForgetDirectoryProfiles();

 private:
  int LoadFooterText();
  int SaveFooterText();
  static int SaveList(IDataStore* pStore, const wchar_t* key, const std::vector<CString>& list);
  // The values found for the attribute rows (empty where none), from the first server row that finds one.
  std::vector<CString> LookUpSender(const wchar_t* sender);

  std::unique_ptr<CLDAPProviderFactory> m_pProviderFactory;
  std::unique_ptr<CFooterProfileSource> m_pProfileSource;

  std::vector<CString> m_serverList;
  std::vector<CString> m_attributeList;
  IDataStore* m_pDataStore = nullptr;
  uint32_t m_dwFlags = 0;
  CString DomainName;
  CString m_strFooterText;
  CString m_strFooterTemplate;
};
