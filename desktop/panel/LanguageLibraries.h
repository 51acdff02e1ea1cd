// The language libraries Lintext (texts) and Linform (templates, menus, icons, bitmaps),
// chosen by the client key's Language value.
#pragma once

// Loads what is not loaded yet: "Lintext_<Language>.dll" and "Linform_<Language>.dll", else
// (when that form library does not load) the plain "Lintext.dll" and "Linform.dll". False,
// with neither loaded, when no form library loads.
bool LoadLanguageLibraries();
// Frees the text library, then the form library.
void FreeLanguageLibraries();
