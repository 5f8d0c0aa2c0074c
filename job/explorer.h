// Showing a job's output in Explorer.
#pragma once

int OpenInExplorer(char* path);
