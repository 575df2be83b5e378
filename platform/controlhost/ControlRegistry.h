#pragma once
// Registration and creation of controls that live in shared libraries of their own.
// Registering a control library loads it and checks that it offers the two entry points
//   extern "C" const char* TalvicControlClassName();  // the class it makes
//   extern "C" void* TalvicControlCreate();           // a new instance (the class's interface)
// and records the class for this process. Creating a class that was never registered fails
// (EControlError).
#include <stdexcept>
#include <string>

// Raised when a control cannot be created.
class EControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads and checks the library; true when its class is now registered. The library stays loaded.
bool RegisterControlLibrary(const std::string& path, std::string* error = nullptr);

// Registers a class made inside this process (a control linked into the program).
void RegisterControlClass(const std::string& className, void* (*create)());

// A new instance of a registered class, as the library's interface pointer; EControlError otherwise.
void* CreateRegisteredControl(const std::string& className);

bool IsControlRegistered(const std::string& className);

// Forgets every registration (the libraries stay loaded).
void ForgetControlRegistrations();
