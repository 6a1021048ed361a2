#pragma once

// The platform's biometric facility. A desktop has none the miner can use.
class PlatformAuthService {
public:
    // Logs "Biometric authentication disabled on Windows platform" and answers false.
    static bool isBiometricAvailable();
};
