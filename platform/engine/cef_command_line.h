// CefCommandLine: a program, its switches and its arguments.
//
// A switch is written "--name", "-name" or "--name=value"; "--" ends the switches. Names are
// matched without their dashes and without regard to ASCII letter case, so "--type" and "type"
// name the same switch; values keep their case. Not thread-safe per object.
#pragma once

#include <map>
#include <vector>

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_string.h"

class CefCommandLine : public CefBaseRefCounted {
 public:
  using ArgumentList = std::vector<CefString>;
  using SwitchMap = std::map<CefString, CefString>;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The command line of this process (from /proc/self/cmdline), read once.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefCommandLine> Copy() = 0;
  virtual void InitFromArgv(int argc, const char* const* argv) = 0;
  // Splits a whole command line by the Windows rules (quotes group, backslashes before a quote
  // escape it); the first token is the program.
  virtual void InitFromString(const CefString& command_line) = 0;
  virtual void Reset() = 0;
  virtual CefString GetCommandLineString() = 0;
  virtual CefString GetProgram() = 0;
  virtual void SetProgram(const CefString& program) = 0;
  virtual bool HasSwitches() = 0;
  virtual bool HasSwitch(const CefString& name) = 0;
  virtual CefString GetSwitchValue(const CefString& name) = 0;
  virtual void GetSwitches(SwitchMap& switches) = 0;
  virtual void AppendSwitch(const CefString& name) = 0;
  virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;
  virtual bool HasArguments() = 0;
  virtual void GetArguments(ArgumentList& arguments) = 0;
  virtual void AppendArgument(const CefString& argument) = 0;
  // argv in order: program, then switches and arguments as given or appended.
  virtual void GetArgv(std::vector<CefString>& argv) = 0;
};
