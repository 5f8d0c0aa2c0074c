// The job runner: one archiver command line from the list and the settings.
#pragma once

int RunJob(int destinationOnly);
