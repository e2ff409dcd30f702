// A text agent's classification; see CamClassify.h.
#include "mimeletter/CamClassify.h"

#include "mimeletter/CClassifyHelper.h"
#include "platform/com/BstrPtr.h"

CamClassify::CamClassify() = default;
CamClassify::~CamClassify() = default;

CStringW CamClassify::Classify(const CStringW& file, const CStringW& mimeType, DWORD* method,
                               CClassifyHelper* shared) {
  // An empty file name gives an empty type before any connection is made, and `*method` keeps
  // whatever the caller put there.
  if (file.IsEmpty()) return CStringW();
  // The part's own connection is made only when no shared one is given, and it is kept for later
  // calls.
  if (shared == nullptr && !m_pHelper) m_pHelper = std::make_unique<CClassifyHelper>();
  CClassifyHelper& helper = shared != nullptr ? *shared : *m_pHelper;
  amcom::BstrPtr type;
  helper.ClassifyContent(file.GetString(), mimeType.GetString(), type.out());
  if (IHalskClassify* classifier = helper.GetClassifier()) {
    LONG found = 0;
    // A failing or missing method query leaves `*method` as the caller set it.
    if (classifier->GetClassifyMethod(&found) == S_OK && method != nullptr) *method = static_cast<DWORD>(found);
  }
  return CStringW(type.str());
}
