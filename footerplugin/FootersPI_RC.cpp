// The footer rule's configuration side: title, description, images, category and pages.
#include "footerplugin/FootersPI_RC.h"

#include "family/propstore/IDataStore.h"
#include "footerplugin/FooterImages.h"
#include "footerplugin/FooterResources.h"
#include "footerplugin/FootersPI_DLG.h"
#include "footerplugin/FootersPI_LDAP.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/Gdi.h"

IMPLEMENT_DYNCREATE(FootersPI_RC, IPlugIn_RC)

namespace {

// Must match the pages CreateConfigDialog returns: 0 and 1.
constexpr int kPageCount = 2;
// Texts of the string table.
constexpr UINT IDS_TITLE = 6300;
// The four description texts: banner or footer, for every sender or for one domain.
constexpr UINT IDS_BANNER_ALL = 6302;
constexpr UINT IDS_BANNER_FOR = 6303;
constexpr UINT IDS_FOOTER_ALL = 6304;
constexpr UINT IDS_FOOTER_FOR = 6305;

// Empty when the key is missing or has no value; only item 0 is read.
CString ReadString(IDataStore& store, const wchar_t* key) {
  IDataStoreData* value = nullptr;
  CString text;
  if (store.GetData(key, value) && value != nullptr) value->ItemString(0, text);
  return text;
}

// 0 when the key is missing, so a record without "AddAsBanner" is described as a footer.
int ReadInt(IDataStore& store, const wchar_t* key) {
  IDataStoreData* value = nullptr;
  int number = 0;
  if (store.GetData(key, value) && value != nullptr) value->ItemInt(0, number);
  return number;
}

}  // namespace

FootersPI_RC::FootersPI_RC() = default;

FootersPI_RC::~FootersPI_RC() = default;

// -1 marks a rule side that does not run on messages.
Movement FootersPI_RC::Execute(CObject*) { return -1; }

void FootersPI_RC::Clear() {}

int FootersPI_RC::LoadConfigParms(IDataStore*) { return 0; }

// Any page number other than 0 or 1 gives nullptr.
CConfigDialog* FootersPI_RC::CreateConfigDialog(int page, int) {
  if (page == 0) return new FootersPI_DLG;
  if (page == 1) return new FootersPI_LDAP;
  return nullptr;
}

void FootersPI_RC::GetTitle(CString& title) { title = LoadFooterString(IDS_TITLE); }

// Returns 1 whenever there is a store. For example, domain "example.com" with AddAsBanner 1
// formats text 6303 with the domain, while an empty domain takes 6302 or 6304 unformatted.
int FootersPI_RC::GetDescription(IDataStore* store, CString& text, int) {
  if (store == nullptr) return 0;
  const CString domain = ReadString(*store, L"DomainName");
  const bool banner = ReadInt(*store, L"AddAsBanner") != 0;
  if (domain.IsEmpty()) {
    text = LoadFooterString(banner ? IDS_BANNER_ALL : IDS_FOOTER_ALL);
  } else {
    text.Format(LoadFooterString(banner ? IDS_BANNER_FOR : IDS_FOOTER_FOR),
                domain.GetString());
  }
  return 1;
}

// Any size other than small or large gives 0. Each image is 16 or 32 pixels wide and as tall as
// the strip, so Add splits the strip into images of that width. Pixels of kFooterMaskColour become
// transparent. Any failure returns 0.
int FootersPI_RC::GetImageList(IMAGESIZE size, CImageList& list) {
  if (size != IMAGESIZE_SMALL && size != IMAGESIZE_LARGE) return 0;
  const bool small = size == IMAGESIZE_SMALL;
  const int pixels = small ? 16 : 32;
  CBitmap strip;
  if (!LoadFooterImageStrip(small ? IDB_FOOTER_SMALL : IDB_FOOTER_LARGE, strip)) return 0;
  BITMAP info{};
  strip.GetBitmap(&info);
  list.DeleteImageList();
  if (!list.Create(pixels, info.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 1)) return 0;
  return list.Add(&strip, kFooterMaskColour) >= 0 ? 1 : 0;
}

// Always succeeds with the fixed category.
int FootersPI_RC::GetCategory(CATEGORY& category) {
  category = kCategory;
  return 1;
}

// The same 0 for every store.
int FootersPI_RC::Validate(IDataStore*) { return 0; }

int FootersPI_RC::GetNumPages() { return kPageCount; }
