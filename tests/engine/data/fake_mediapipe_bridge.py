#!/usr/bin/env python3
# Speaks the MediaPipe helper's line protocol for the detector tests. Reads its
# script from behaviour.json in its working folder:
#   {"handshake": "<line>" | null, "replies": ["<line>" | "@exit" | "@hang" | "@empty", ...]}
# The reply for the n-th request is replies[n] (the last one repeats). It logs
# each start and each request next to behaviour.json.
import json
import os
import sys
import time

with open("behaviour.json") as f:
    behaviour = json.load(f)
with open("starts.log", "a") as f:
    f.write("%d %s\n" % (os.getpid(), os.environ.get("MPLCONFIGDIR", "")))
sys.stderr.write("fake helper started\n" * 5000)  # more than a pipe holds
sys.stderr.flush()

if behaviour.get("handshake") is None:
    sys.exit(0)
sys.stdout.write(behaviour["handshake"] + "\n")
sys.stdout.flush()

replies = behaviour.get("replies", ['{"landmarks": []}'])
count = 0
for line in sys.stdin:
    with open("requests.log", "a") as f:
        f.write(line)
    reply = replies[min(count, len(replies) - 1)]
    count += 1
    if reply == "@exit":
        sys.exit(0)
    if reply == "@hang":
        time.sleep(600)
    sys.stdout.write(("" if reply == "@empty" else reply) + "\n")
    sys.stdout.flush()
