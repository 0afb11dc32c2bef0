#pragma once
// Starts the simulated DSP on 127.0.0.1 at a free port, so that tests run side by side.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/DspSimulator.h"

std::unique_ptr<sim::DspSimulator> StartSimulator(sim::SimOptions options = {});

// A loopback network "127.a.b." of this test's own (from the process id and a counter),
// for simulators that need the instrument's fixed ports.
std::string OwnLoopbackNetwork();

// The command datagrams (168 bytes, marker 0x39) the simulator received, in order.
std::vector<std::vector<uint8_t>> CommandsReceived(const sim::DspSimulator& dsp);
// How many of those carried this command code.
size_t CommandCount(const sim::DspSimulator& dsp, uint8_t code);

// Waits (up to `timeoutMs`) until the simulator has received `count` command datagrams: a
// datagram sent just before a call returns may still be on its way.
std::vector<std::vector<uint8_t>> WaitForCommands(const sim::DspSimulator& dsp, size_t count, int timeoutMs = 15000);
