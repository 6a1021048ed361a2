#!/usr/bin/env bash
# One task of an array job mines one slice of the nonce range: quorix-mine takes its
# slice from SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT. The task that finds the
# ticket cancels the whole array, itself included; a task whose slice holds no ticket
# ends normally; any other failure ends its task with quorix-mine's exit code.
#
#   sbatch [--array=0-(N-1)] [--cpus-per-task=C] quorix-mine.sbatch STATE_DIR \
#     --content HEX --leader HEX --owner HEX --height N --reward-type 0|1 --difficulty D \
#     --node URL [--user NAME --password-file PATH] [--range START:END] [--full-speed] ...
#
# STATE_DIR, on storage the nodes share, keeps each task's progress (task-I.state): a
# task run again with the same arguments goes on where it stopped, so give each search
# a folder of its own. Every argument after it goes to quorix-mine as it stands; the
# node's password only in the --password-file. Each task mines on its CPUs
# (--cpus-per-task, 1 unless given) unless --cores says otherwise. QUORIX_MINE names the
# program when it is not on PATH. Each task writes quorix-mine's JSON lines to its
# .out file, the last one its outcome, and the log to its .log file.
#SBATCH --job-name=quorix-mine
#SBATCH --array=0-3
#SBATCH --output=quorix-mine-%A_%a.out
#SBATCH --error=quorix-mine-%A_%a.log
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: sbatch quorix-mine.sbatch STATE_DIR QUORIX-MINE-OPTIONS..." >&2
  exit 2
fi
state_dir=$1
shift
mkdir -p "$state_dir" || exit 1

"${QUORIX_MINE:-quorix-mine}" --json --cores "${SLURM_CPUS_PER_TASK:-1}" \
  --state "$state_dir/task-${SLURM_ARRAY_TASK_ID:-0}.state" "$@"
status=$?
case $status in
  0)
    # The ticket is found and its outcome line already written above: the other slices
    # need no more work. scancel ends this task too.
    if [ -n "${SLURM_ARRAY_JOB_ID:-}" ]; then
      scancel "$SLURM_ARRAY_JOB_ID"
    fi
    exit 0
    ;;
  3) exit 0 ;; # this slice holds no ticket
  *) exit "$status" ;;
esac
