// Run-time classes: class data, kind tests, creation by name and classes registered by a loaded shared object.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/afx/CException.h"

namespace runtimeclass_test {

// CShape is only dynamic and has no creation function, so CreateObject("CShape") returns null.
class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
  // DECLARE_DYNCREATE adds a creation function, which lets CCircle be made by name.
  DECLARE_DYNCREATE(CCircle)

 public:
  // The value 7 lets a test check that an object made by name went through its constructor.
  int m_radius = 7;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CSmallCircle : public CCircle {
  DECLARE_SERIAL(CSmallCircle)
};
// Schema 2 makes CSmallCircle serializable. Classes that are not serial report 0xFFFF.
IMPLEMENT_SERIAL(CSmallCircle, CCircle, 2)

TEST(RuntimeClassTest, ClassDataNamesSizeSchemaAndBase) {
  struct Case {
    CRuntimeClass* cls;
    const char* name;
    int32_t size;
    UINT schema;
    CRuntimeClass* base;
  };
  // Each row gives the expected name, object size, schema and base class. The chain ends at
  // CObject, whose base is null.
  const Case cases[] = {
      {RUNTIME_CLASS(CObject), "CObject", sizeof(CObject), 0xFFFF, nullptr},
      {RUNTIME_CLASS(CShape), "CShape", sizeof(CShape), 0xFFFF, RUNTIME_CLASS(CObject)},
      {RUNTIME_CLASS(CCircle), "CCircle", sizeof(CCircle), 0xFFFF, RUNTIME_CLASS(CShape)},
      {RUNTIME_CLASS(CSmallCircle), "CSmallCircle", sizeof(CSmallCircle), 2, RUNTIME_CLASS(CCircle)},
      {RUNTIME_CLASS(CInvalidArgException), "CInvalidArgException", sizeof(CInvalidArgException), 0xFFFF,
       RUNTIME_CLASS(CException)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
    EXPECT_EQ(c.cls->m_nObjectSize, c.size);
    EXPECT_EQ(c.cls->m_wSchema, c.schema);
    EXPECT_EQ(c.cls->m_pBaseClass, c.base);
  }
}

TEST(RuntimeClassTest, IsKindOfFollowsTheBaseChainOnly) {
  CSmallCircle small;
  CCircle circle;
  struct Case {
    const CObject* object;
    CRuntimeClass* query;
    BOOL expected;
  };
  // IsKindOf walks the object's own class upward through its bases. A base-class object is never
  // of a derived kind, and a null query gives FALSE.
  const Case cases[] = {
      {&small, RUNTIME_CLASS(CSmallCircle), TRUE}, {&small, RUNTIME_CLASS(CCircle), TRUE},
      {&small, RUNTIME_CLASS(CShape), TRUE},       {&small, RUNTIME_CLASS(CObject), TRUE},
      {&circle, RUNTIME_CLASS(CSmallCircle), FALSE}, {&circle, RUNTIME_CLASS(CException), FALSE},
      {&circle, nullptr, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query == nullptr ? "null" : c.query->m_lpszClassName);
    EXPECT_EQ(c.object->IsKindOf(c.query), c.expected);
  }
  EXPECT_EQ(small.GetRuntimeClass(), RUNTIME_CLASS(CSmallCircle));
  EXPECT_TRUE(small.IsSerializable());
  EXPECT_FALSE(circle.IsSerializable());
}

TEST(RuntimeClassTest, CreationByNameNarrowAndWide) {
  // FromName accepts narrow and wide names. An unknown name or a null pointer gives null.
  EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
  EXPECT_EQ(CRuntimeClass::FromName(L"CSmallCircle"), RUNTIME_CLASS(CSmallCircle));
  EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);

  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(L"CSmallCircle"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CSmallCircle));
  // A radius of 7 shows the object made by name was built with its default member value.
  EXPECT_EQ(static_cast<CCircle*>(made.get())->m_radius, 7);

  // A class without a creation function cannot be made by name.
  EXPECT_EQ(CRuntimeClass::CreateObject("CShape"), nullptr);
  EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);
}

TEST(RuntimeClassTest, DowncastsCheckTheClass) {
  CCircle circle;
  CObject* object = &circle;
  // DYNAMIC_DOWNCAST returns null when the class does not match. STATIC_DOWNCAST passes null
  // through and throws CInvalidArgException on a mismatch.
  EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, object), &circle);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CSmallCircle, object), nullptr);
  EXPECT_EQ(STATIC_DOWNCAST(CCircle, object), &circle);
  EXPECT_EQ(STATIC_DOWNCAST(CCircle, static_cast<CObject*>(nullptr)), nullptr);
  EXPECT_THROW(STATIC_DOWNCAST(CSmallCircle, object), CInvalidArgException);
}

TEST(RuntimeClassTest, ClassOfALoadedSharedObjectComesAndGoesWithIt) {
  ASSERT_EQ(CRuntimeClass::FromName("CPluginProbe"), nullptr);
  // AFX_TEST_PLUGIN is the path of the shared object. After dlopen, the class defined in it
  // becomes findable by name.
  void* module = dlopen(AFX_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();

  CRuntimeClass* cls = CRuntimeClass::FromName(L"CPluginProbe");
  ASSERT_NE(cls, nullptr);
  EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CException)));
  {
    // The scope destroys the object before dlclose, because its destructor and virtual table live
    // in the shared object.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CPluginProbe"));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CException)));
    wchar_t text[64];
    EXPECT_TRUE(static_cast<CException*>(made.get())->GetErrorMessage(text, 64));
    EXPECT_STREQ(text, L"made by the plug-in");
  }

  // Unloading takes the plug-in's class off the name list, while this program's own classes stay.
  ASSERT_EQ(dlclose(module), 0);
  EXPECT_EQ(CRuntimeClass::FromName("CPluginProbe"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
}

}  // namespace runtimeclass_test
