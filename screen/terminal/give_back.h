// Taking the terminal and giving it back, and the signals: raw mode is
// taken at the start and given back on every way out. The normal end,
// failed input and output, every signal that ends or stops the program and
// the crash signals all pass through RestoreTerminal, which gives the
// settings back first and waits for the terminal to take its bytes no
// longer than GiveBackMs. Signals that only report something (a resize, a
// resume, the break key) set a flag and write a byte into a pipe that every
// wait polls beside the keyboard, so nothing but flags and a write happens
// inside a handler.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "messages/language.h"
#include "system/clock.h"
#include "system/io.h"

// The message on standard error, in MessageLanguage.
void WriteMessage(const Message& message);

// Gives the terminal back as it was found; does nothing when it is not the
// program's. atProgramCursor: the program ended normally, and the shell
// goes on at its cursor.
void RestoreTerminal(bool atProgramCursor);
// Raw mode on, and the display the program's.
void TakeTerminal();
// Raw mode made from the settings found (see give_back.cpp).
termios RawModeOf(const termios& original, bool controlling);
// Holds back (or lets through again) every signal of the sets given.
void HoldSignals(bool hold, std::initializer_list<const sigset_t*> sets);
// Makes the signal sets and installs every handler.
void InstallHandlers();
// Every way out of the program on the terminal passes here.
[[noreturn]] void LeaveProgram(int code);
