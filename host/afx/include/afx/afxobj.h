// The root of the framework's classes: CObject, with a run-time class that names the object's
// class and its base, and that can make a new object of a class by its record or by its name.
//
// A class declares DECLARE_DYNAMIC(Class) (its run-time class) or DECLARE_DYNCREATE(Class)
// (also creatable: it must have a default constructor) in its body, and defines
// IMPLEMENT_DYNAMIC(Class, Base) or IMPLEMENT_DYNCREATE(Class, Base) in one source file.
// RUNTIME_CLASS(Class) is the class's record. Every record defined so is listed process-wide
// (per build of the framework) while its library is loaded, for look-up by name.
#pragma once

#include "afx/afxdefs.h"

AFX_BEGIN_NAMESPACE

class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                         // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();        // null unless the class is creatable
    CRuntimeClass* (*m_pfnGetBaseClass)();  // null for CObject

    // A new object of the class (delete it when done); null when it is not creatable.
    CObject* CreateObject() const;
    // True for this class and every class derived from it.
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    CRuntimeClass* GetBaseClass() const;

    // The listed class of that name (the class's name as written, case counts), or null.
    static CRuntimeClass* FromName(LPCSTR className);
    static CRuntimeClass* FromName(const WCHAR* className);
    static CObject* CreateObject(LPCSTR className);
    static CObject* CreateObject(const WCHAR* className);
};

// Lists a run-time class for the life of this object (one static object per class).
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* runtimeClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
    AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;
    CRuntimeClass* listed;
};

// Objects are not written to archives here; Serialize keeps its place among the virtual
// functions for the classes that override it.
class CArchive;

class CObject {
public:
    // The virtual functions in the platform's order.
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    virtual void Serialize(CArchive& archive);
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    static CRuntimeClass* GetThisClass();
    BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

protected:
    CObject();
};

AFX_END_NAMESPACE

#define RUNTIME_CLASS(theClass) (theClass::GetThisClass())

#define DECLARE_DYNAMIC(theClass)         \
public:                                   \
    static CRuntimeClass* GetThisClass(); \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(theClass) \
    DECLARE_DYNAMIC(theClass)       \
    static CObject* CreateObject();

#define AFX_IMPLEMENT_RUNTIMECLASS(theClass, baseClass, create)                               \
    CRuntimeClass* theClass::GetThisClass() {                                                 \
        static CRuntimeClass record = {#theClass, static_cast<int>(sizeof(theClass)), 0xFFFF, \
                                       create, &baseClass::GetThisClass};                     \
        return &record;                                                                       \
    }                                                                                         \
    CRuntimeClass* theClass::GetRuntimeClass() const {                                        \
        return theClass::GetThisClass();                                                      \
    }                                                                                         \
    static const AFX_CLASSINIT afxInit##theClass(theClass::GetThisClass());

#define IMPLEMENT_DYNAMIC(theClass, baseClass) \
    AFX_IMPLEMENT_RUNTIMECLASS(theClass, baseClass, nullptr)

#define IMPLEMENT_DYNCREATE(theClass, baseClass) \
    CObject* theClass::CreateObject() {          \
        return new theClass;                     \
    }                                            \
    AFX_IMPLEMENT_RUNTIMECLASS(theClass, baseClass, &theClass::CreateObject)
