// Job runner (placeholder until the job runner is written).
#include "job/jobrunner.h"

int RunJob(int) { return 0; }
