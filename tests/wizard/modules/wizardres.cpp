// The Modem Setup Wizard's resources as a module of their own, from which the tests' wizard
// loads its dialogs and strings.
