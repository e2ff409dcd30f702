// A text agent's classification; see CamClassify.h.
#include "mimeletter/CamClassify.h"

#include "mimeletter/CClassifyHelper.h"
#include "platform/com/BstrPtr.h"

CamClassify::CamClassify() : m_pHelper(std::make_unique<CClassifyHelper>()) {}
CamClassify::~CamClassify() = default;

CStringW CamClassify::Classify(CStringW file, CStringW mimeType, DWORD* method) {
  if (file.IsEmpty()) return CStringW();
  amcom::BstrPtr type;
  m_pHelper->ClassifyContent(file.GetString(), mimeType.GetString(), type.out());
  if (IHalskClassify* classifier = m_pHelper->GetClassifier()) {
    LONG found = 0;
    if (classifier->GetClassifyMethod(&found) == S_OK && method != nullptr) *method = static_cast<DWORD>(found);
  }
  return CStringW(type.str());
}
