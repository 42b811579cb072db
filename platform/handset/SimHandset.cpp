/*
 * Sets up the simulated handset in a sandbox: the three device files, the chip-info and accuracy
 * files and a /sim directory, with the simulation library preloaded into spawned programs. Tests
 * steer the simulation by replacing the control and motion files, read back the tab-separated
 * lines of sim/record, and start the daemon inside the sandbox.
 */
#include "SimHandset.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

SimHandset::SimHandset() {
  for (const char* dev : {"/dev/gsensor", "/dev/msensor", "/dev/gyroscope"}) sandbox_.WriteFile(dev, "");
  SetChipInfo("KORVO5 - 0x49");
  sandbox_.WriteFile("/sys/bus/platform/drivers/gsensor/accuracy", "");
  sandbox_.MakeDirs("/sim");
  sandbox_.AddPreload(HandsetSandbox::LibPath("libhandset_sim.so"));
}

void SimHandset::RemoveDevice(const std::string& device_path) { unlink(sandbox_.Path(device_path).c_str()); }

void SimHandset::SetChipInfo(const std::string& text) {
  sandbox_.WriteFile("/sys/bus/platform/drivers/msensor/chipinfo", text);
}

void SimHandset::SetControl(const std::string& settings) {
  std::string tmp = root() + "/sim/control.tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << settings << "\n";
  }
  // Writing to a temporary name and then renaming it means a reader sees either the old file or
  // the new one, never a partial one; the inner block closes the stream before the rename.
  rename(tmp.c_str(), (root() + "/sim/control").c_str());
}

void SimHandset::SetMotion(const std::string& script) {
  std::string tmp = root() + "/sim/motion.tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << script << "\n";
  }
  rename(tmp.c_str(), (root() + "/sim/motion").c_str());
}

std::vector<SimRecord> SimHandset::Records(const std::string& kind) const {
  std::vector<SimRecord> out;
  std::ifstream in(root() + "/sim/record");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SimRecord r;
    std::string ms;
    // Lines without both a time field and a kind field are skipped, and an empty kind argument
    // keeps every kind.
    if (!std::getline(fields, ms, '\t') || !std::getline(fields, r.kind, '\t')) continue;
    if (!kind.empty() && r.kind != kind) continue;
    r.sim_ms = atoll(ms.c_str());
    std::getline(fields, r.text);
    std::istringstream values(r.text);
    std::string v;
    while (std::getline(values, v, '\t')) r.values.push_back(atoll(v.c_str()));
    out.push_back(r);
  }
  return out;
}

bool SimHandset::WaitForRecords(const std::string& kind, size_t count, int timeout_ms) const {
  // Polls every 5 ms by re-reading the whole record file, so a 100 ms timeout gives 21 checks.
  for (int waited = 0; waited <= timeout_ms; waited += 5) {
    if (Records(kind).size() >= count) return true;
    struct timespec ts = {0, 5 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return false;
}

void SimHandset::ClearRecords() { unlink((root() + "/sim/record").c_str()); }

pid_t SimHandset::StartDaemon() {
  return sandbox_.Spawn({HandsetSandbox::BinPath("korvod")}, "", root() + "/korvod.err");
}
