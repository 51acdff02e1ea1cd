// The Modem Setup Wizard program: its one application object.
#include "WizardApp.h"

CWizardApp theApp;
