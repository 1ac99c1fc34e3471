// Helpers shared by the tests: a headless screen, small surfaces, the
// generated data folder, and running a program to collect its output.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// Brings up SDL video on the dummy driver and sets `screen` to a 320x240
// 16-bit surface (once per process).
void test_open_screen();

// A software surface of the given size and depth, zero-filled.
SDL_Surface* test_make_surface(int w, int h, int bits);

// Number of pixels of the 320x240 screen that differ from frame, a
// 320x240 reference of pixel values stored row by row.
int32_t screen_differences(const std::vector<uint32_t>& frame);

// Runs the whole demo start-up (on whatever platform the test links) in
// the generated data folder, once per process.
void test_start_demo();

// The folder holding the generated data files.
std::string test_data_dir();

// The build folder, where the programs are.
std::string test_bin_dir();

// A fresh empty temporary folder.
std::string test_temp_dir();

// The whole content of a file; empty when it cannot be read.
std::string test_file_bytes(const std::string& path);

// Copies every generated data file into folder.
void test_copy_data(const std::string& folder);

// Result of running a program.
struct run_result {
    int status;         // exit status, or 128 + signal number
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs argv in folder with extra environment settings ("NAME=value"),
// killing it after timeout_s seconds (three times as many for a program run
// under the test build's emulator): a guard against a hang, far above what
// any run takes on a loaded machine.
run_result test_run(const std::vector<std::string>& argv, const std::string& folder,
                    const std::vector<std::string>& env, int timeout_s = 300);
