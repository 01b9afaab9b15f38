#!/usr/bin/env python3
"""Runs MediaPipe Pose for Alignetta's MediaPipe pose detector.

Speaks one JSON object per line on standard input and output:
  start-up:  {"ready": true}  (or {"ready": false, "error": "..."} and exit)
  request:   {"image_path": "/path/to/frame.jpg"}
  answer:    {"landmarks": [{"kind": "nose", "x": .., "y": .., "z": .., "confidence": ..}, ...]}
             or {"error": "..."}
x and y are fractions of the image with the origin at the bottom left.
Runs under benchmark_assets/mediapipe_venv (see the README).
"""
import json
import sys

# MediaPipe Pose landmark index -> joint kind.
LANDMARKS = [
    (0, "nose"),
    (2, "leftEye"),
    (5, "rightEye"),
    (7, "leftEar"),
    (8, "rightEar"),
    (11, "leftShoulder"),
    (12, "rightShoulder"),
]


def reply(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def main():
    try:
        import cv2
        import mediapipe as mp
    except ImportError as error:
        reply({"ready": False, "error": "MediaPipe is not installed: %s" % error})
        return 1

    pose = mp.solutions.pose.Pose(static_image_mode=False, model_complexity=1)
    reply({"ready": True})
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            path = json.loads(line)["image_path"]
            image = cv2.imread(path, cv2.IMREAD_COLOR)
            if image is None:
                raise ValueError("cannot read image %s" % path)
            result = pose.process(cv2.cvtColor(image, cv2.COLOR_BGR2RGB))
            landmarks = []
            if result.pose_landmarks:
                points = result.pose_landmarks.landmark
                for index, kind in LANDMARKS:
                    point = points[index]
                    landmarks.append({
                        "kind": kind,
                        "x": float(point.x),
                        "y": 1.0 - float(point.y),
                        "z": float(point.z),
                        "confidence": float(point.visibility),
                    })
            reply({"ok": True, "landmarks": landmarks})
        except Exception as error:  # one bad frame must not end the helper
            reply({"error": str(error)})
    return 0


if __name__ == "__main__":
    sys.exit(main())
