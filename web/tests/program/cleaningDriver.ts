// The cleaning jobs module as one script for a program test: evaluated in the program's main page,
// it runs jobs on demand through the program's real IMAP commands (no view offers that yet).
import { normalizeJob, type CleaningJob } from '@/services/cleaning/jobs'
import { runCleaningJob } from '@/services/cleaning/run'

const driver = {
  preview: (job: Partial<CleaningJob>) =>
    runCleaningJob(normalizeJob(job as Partial<CleaningJob> & Record<string, unknown>), {
      preview: true,
    }),
  run: (job: Partial<CleaningJob>) =>
    runCleaningJob(normalizeJob(job as Partial<CleaningJob> & Record<string, unknown>)),
}

;(window as unknown as { __cleaningDriver: typeof driver }).__cleaningDriver = driver
