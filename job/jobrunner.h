// The job runner: one archiver command line from the list and the settings.
#pragma once

// Checks the list, completes the destination, asks where needed and runs the
// archiver; 1 when a command was sent, 0 when the job stopped before.
int RunJob();
// Only selects and offers to remove missing entries and completes the
// destination into destEdit, without creating folders or running anything;
// always 0, since no job ran.
int PrepareJob();
