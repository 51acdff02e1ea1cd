// The entry of a framework program: its application object runs from main (libraries afxmain
// and afxumain, one per build).
#include "afx/afxwin.h"

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
