// The standard streams of the program on Windows where it runs without its
// screen (the batch mode, --help, --version): bytes as they are, and text
// in UTF-8 shown as such in a console.
#pragma once

// Puts standard input, output and error in binary mode: no carriage return
// added or taken away, no Ctrl-Z taken for the end of the input, so that
// the bytes are the same as on Linux. Where output or error is a console,
// its output code page is UTF-8 until the program ends, and then as found.
void PrepareStandardStreams();

// Gives the console its output code page back, where PrepareStandardStreams
// changed it: for a program that ends without the C library's exit.
void GiveStandardStreamsBack();
