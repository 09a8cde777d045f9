// The start-up and shut-down sequence of every start of the executable.
#pragma once

namespace kelvo::app {

inline constexpr char16_t kSingleInstanceMutexName[] = u"ZURErudavu.exe";
inline constexpr char16_t kMainWindowTitle[] = u"Kelvo游戏盒子";

// Runs the executable's role and answers its exit code: the engine's answer in a sub-process,
// 0 in the browser process whatever happened (normal end, no skin package, a second instance).
int ClientMain(int argc, char** argv);

}  // namespace kelvo::app
