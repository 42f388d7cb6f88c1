#pragma once
// The launched processes that must not outlive the program even when it ends at once (a second
// Ctrl+C, SIGTERM or SIGHUP while the first is carried out), when no event loop or ender will run
// again: killAll() sends each one SIGKILL from inside a signal handler.
//
// A process goes on the list only while it is the one that was launched: where the system has
// process file descriptors, one is opened for it and checked against the identity's start time,
// so that the kill can never reach a later process that got the same id. Elsewhere the list holds
// the id alone and is kept short: a process is to be taken off the list as soon as it has answered
// or been seen gone, and add() drops every process that has gone.

#include "platform/LaunchedProcess.h"

class LaunchedProcessKillList {
public:
    // Room for the IDEs of one run, each window's with its restarts, with a wide margin.
    static constexpr int kCapacity = 64;

    // Puts process on the list. False for an empty identity, for a process that no longer runs
    // under it, and when the list is full (which is logged). Main thread only, like remove().
    static bool add(const LaunchedProcess& process);
    // Takes process off the list; nothing happens when it is not on it.
    static void remove(const LaunchedProcess& process);
    // Whether process is on the list.
    static bool contains(const LaunchedProcess& process);
    // How many processes are on the list.
    static int count();

    // Sends SIGKILL to every process on the list and returns how many signals went out; the list
    // stays as it is. Async-signal-safe: for a signal handler on any thread.
    static int killAll();
};
