// rasd: the device's dial-up daemon (see host/ras.h). Started by the RAS library at first use.
#include "host/ras.h"

int main(int argc, char** argv) {
    return host::ras::RasdMain(argc, argv);
}
