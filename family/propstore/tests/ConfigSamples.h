// Test helpers: sample configurations and a description of stores and managers written only through the
// public reading interface, so that two configurations compare as text.
#pragma once

#include <cstdio>
#include <string>

#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "platform/afx/AfxList.h"
#include "platform/win/Utf8.h"

namespace samples {

inline std::string Number(double d) {
  char buf[64];
  // %.17g gives enough digits for a double to read back exactly, so two values print alike only
  // when they are equal, e.g. 0.1 prints as 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// Declared ahead because DescribeValue and DescribeStore call each other for nested stores.
std::string DescribeStore(const IDataStore& store);

inline std::string DescribeValue(const IDataStoreData& value) {
  // The text is type[count] followed by one token per item; getters are tried as int, string,
  // date, float, then object, and the first that answers decides the token.
  std::string out = std::to_string(value.GetType()) + "[" + std::to_string(value.GetCount()) + "]";
  for (int i = 0; i < value.GetCount(); ++i) {
    int n = 0;
    CString text;
    COleDateTime date;
    double d = 0;
    if (value.ItemInt(i, n)) {
      out += " i" + std::to_string(n);
    } else if (value.ItemString(i, text)) {
      std::wstring wide = text.GetStdString();
      // A string is written as its length and the decimal code of each unit, so quotes, newlines
      // and accented letters stay unambiguous: é gives s1:233,.
      out += " s" + std::to_string(wide.size()) + ":";
      for (wchar_t ch : wide) {
        out += std::to_string(static_cast<uint32_t>(ch)) + ",";
      }
    } else if (value.ItemDate(i, date)) {
      // A date is its serial value and its status, both needed for two dates to compare equal.
      out += " d" + Number(date.m_dt) + "/" + std::to_string(date.m_status);
    } else if (value.ItemFloat(i, d)) {
      out += " f" + Number(d);
    } else if (const CObject* pObject = value.ItemObject(i)) {
      out += std::string(" o:") + pObject->GetRuntimeClass()->m_lpszClassName;
      // A nested store is described recursively inside braces after its class name.
      if (const auto* pStore = dynamic_cast<const IDataStore*>(pObject)) {
        out += "{" + DescribeStore(*pStore) + "}";
      }
    } else {
      // An item that no getter reads still gets a token, so the count and position of items stay
      // visible.
      out += " ?";
    }
  }
  return out;
}

inline std::string DescribeStore(const IDataStore& store) {
  std::string out;
  CString key;
  IDataStoreData* pValue = nullptr;
  // Keys come in the order EnumData yields them; the loop ends at the first index it refuses.
  for (int i = 0; store.EnumData(i, key, pValue); ++i) {
    out += amwin::ToUtf8(key.GetStdString()) + "=" + DescribeValue(*pValue) + ";";
  }
  return out;
}

inline std::string DescribeManager(const DataManager& manager) {
  std::string out;
  CString name;
  LONG number = 0;
  // Each entry gives name->number, plus the node's store in braces when GetNodeData finds it.
  for (int i = 0; manager.EnumConfigMap(i, name, number); ++i) {
    out += amwin::ToUtf8(name.GetStdString()) + "->" + std::to_string(number);
    IDataStore* pNode = nullptr;
    if (manager.GetNodeData(number, pNode)) {
      out += " {" + DescribeStore(*pNode) + "}";
    }
    out += "\n";
  }
  return out;
}

// A configuration with every kind of value; generation changes every value, and the number of nodes, so
// that two generations differ everywhere.
inline void FillSample(DataManager& manager, int generation) {
  // Generation 0 gives 3 nodes, 3 gives 6, and 4 wraps back to 3.
  int nNodes = 3 + generation % 4;
  for (int n = 1; n <= nNodes; ++n) {
    std::wstring node = n == 1 ? L"SMTPReceiver" : L"ReceiveLogObject" + std::to_wstring(n - 1);
    manager.UpdateData(node.c_str(), L"Generation", generation);
    manager.UpdateData(node.c_str(), L"Enable", (generation + n) % 2);
    manager.UpdateData(node.c_str(), L"LogName", (L"Log \"" + std::to_wstring(generation) + L"\" \u00e9t\u00e9").c_str());
    CStringList list;
    // The list length is n + generation % 3: node 2 of generation 5 gets 4 entries.
    for (int i = 0; i < n + generation % 3; ++i) {
      list.AddTail(CString((L"d" + std::to_wstring(i) + L".example;g" + std::to_wstring(generation)).c_str()));
    }
    manager.UpdateData(node.c_str(), L"DomainSubList", list);
    IDataStore* pStore = nullptr;
    manager.GetDataStore(node.c_str(), pStore);
    pStore->SetData(L"Ratio", generation + 0.125 * n);
    // The year follows the generation and the minute follows the node, so every date differs.
    pStore->SetData(L"Since", COleDateTime(2000 + generation, 2, 28, 12, n, 15));
    for (int i = 0; i < 10; ++i) {
      pStore->SetData((L"Value" + std::to_wstring(i)).c_str(), generation * 100 + i);
    }
  }
  // An empty list covers the zero-item case of DescribeValue.
  CStringList empty;
  manager.UpdateData(L"SMTPReceiver", L"EmptyList", empty);
  auto* pNested = new DataStore;
  pNested->AddData(L"Inner", generation);
  // A nested store with a newline and a tab exercises the recursion and the code-by-code string
  // output.
  pNested->AddData(L"Text", L"line one\nline two\ttab");
  IDataStore* pReceiver = nullptr;
  manager.GetDataStore(L"SMTPReceiver", pReceiver);
  pReceiver->SetData(L"Nested", pNested);
}

}  // namespace samples
