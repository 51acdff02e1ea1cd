// A language library of the control panel holds resources only: rcgen's table from its script
// is the whole module, and this file gives the build a source to make it from.
