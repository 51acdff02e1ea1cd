// The interface of the class framework's test plug-in: strings made, changed and freed on both
// sides of the library boundary, as the dialer's plug-in interfaces pass them.
#pragma once

#include "afx/afxwin.h"

class ITextPlugin {
public:
    virtual ~ITextPlugin() = default;
    // Upper-cases the text and puts it in brackets, in place.
    virtual void Decorate(CString& text) = 0;
    // "item <n>" followed by n dots.
    virtual CString Make(int n) = 0;
    // Adds "one", "two", "three".
    virtual void Fill(CStringArray& items) = 0;
    // The name of the plug-in's application object.
    virtual CString AppName() = 0;
};

typedef ITextPlugin* (*GetInterfaceFn)();
typedef void (*ReleaseInterfaceFn)(ITextPlugin*);
