#pragma once
// The front ends' stopwatch for their logs.

// A process-wide stopwatch on a steady clock: toc gives the seconds since
// the last tic (since the first use of either when tic was never called).
void tic();
double toc();
