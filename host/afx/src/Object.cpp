// CObject and the run-time classes: the list of classes by name, and the records of the
// framework's own classes.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "afx/afxwin.h"

// Keeps one list of run-time class records for the process and answers questions about them.
// Static AFX_CLASSINIT objects put a record in the list when they are constructed and take it out
// when they are destroyed; both steps and the lookup by name hold the same lock. Creation by name
// finds the record and then calls its factory. Kinship does not use the list: it follows each
// record's base-class function up to a record that has none.
AFX_BEGIN_NAMESPACE

namespace {

// The listed classes, newest first. Made on first use and never destroyed: records are listed
// and unlisted by static objects of libraries, in any order around it.
struct ClassList {
    std::mutex lock;
    std::vector<CRuntimeClass*> classes;
};

ClassList& Classes() {
    static auto* list = new ClassList;
    return *list;
}

template <class Char>
bool SameName(LPCSTR name, const Char* wanted) {
    size_t i = 0;
    for (; name[i] != 0 && wanted[i] != 0; ++i)
        if (static_cast<unsigned char>(name[i]) != static_cast<unsigned>(wanted[i])) return false;
    // Both names must end together, so "CWnd" does not match "CWndEx".
    return name[i] == 0 && wanted[i] == 0;
}

template <class Char>
CRuntimeClass* Find(const Char* name) {
    if (name == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(Classes().lock);
    // If two records share a name, the one listed last is found, as new ones go to the front.
    for (CRuntimeClass* c : Classes().classes)
        if (SameName(c->m_lpszClassName, name)) return c;
    return nullptr;
}

}  // namespace

CObject* CRuntimeClass::CreateObject() const {
    // A class without a factory cannot be created by name, and the caller gets null.
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

CRuntimeClass* CRuntimeClass::GetBaseClass() const {
    return m_pfnGetBaseClass != nullptr ? m_pfnGetBaseClass() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // The walk starts at the class itself, so a class counts as derived from itself. Records are
    // compared by address, not by name.
    for (const CRuntimeClass* c = this; c != nullptr; c = c->GetBaseClass())
        if (c == base) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
    return Find(className);
}

CRuntimeClass* CRuntimeClass::FromName(const WCHAR* className) {
    return Find(className);
}

CObject* CRuntimeClass::CreateObject(LPCSTR className) {
    CRuntimeClass* c = FromName(className);
    return c != nullptr ? c->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(const WCHAR* className) {
    CRuntimeClass* c = FromName(className);
    return c != nullptr ? c->CreateObject() : nullptr;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* runtimeClass) : listed(runtimeClass) {
    std::lock_guard<std::mutex> guard(Classes().lock);
    Classes().classes.insert(Classes().classes.begin(), runtimeClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT() {
    std::lock_guard<std::mutex> guard(Classes().lock);
    auto& classes = Classes().classes;
    auto it = std::find(classes.begin(), classes.end(), listed);
    if (it != classes.end()) classes.erase(it);
}

CObject::CObject() = default;
CObject::~CObject() = default;
void CObject::Serialize(CArchive&) {}

CRuntimeClass* CObject::GetThisClass() {
    // A local static is ready at the first call, even one made by a static object that is built
    // earlier. The null pointers leave CObject with no factory and no base, which ends the walk in
    // IsDerivedFrom.
    static CRuntimeClass record = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                   nullptr};
    return &record;
}

CRuntimeClass* CObject::GetRuntimeClass() const {
    return GetThisClass();
}

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

static const AFX_CLASSINIT afxInitCObject(CObject::GetThisClass());
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CDialog, CWnd)

AFX_END_NAMESPACE
