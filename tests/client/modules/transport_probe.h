// What the probe transport records of the calls it gets, and what it answers.
#pragma once

struct TransportProbeState {
    // Set by the test.
    int kind = 2;
    int initializationResult = 1;
    // Recorded by the probe.
    int initializationArgument = -1;
    int cleanups = 0;
    int socketFamily = -1, socketType = -1, socketProtocol = -1;
};

// The socket handle the probe answers.
inline constexpr unsigned kProbeSocket = 77;

// The probe exports TransportProbeGetState of this type.
typedef TransportProbeState* (*PFN_TransportProbeGetState)();
