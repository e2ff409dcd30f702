// One-time set-up of libgsf for the process, and where its diagnostics about damaged files go. libgsf reports
// damage (broken chains, directory cycles) through GLib warnings as well as through its results; by default
// they go to stderr as GLib would print them, and a program that has a trace log passes them there instead.
#pragma once

namespace amcom {

typedef void (*GsfMessageSink)(const char* domain, const char* message);

// Initialises libgsf once; safe from any thread.
void InitGsf();
// Replaces the destination of libgsf's messages (null: stderr).
void SetGsfMessageSink(GsfMessageSink sink);

}  // namespace amcom
