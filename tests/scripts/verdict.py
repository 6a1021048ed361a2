"""The closing lines of a check script: its faults, or what passed, and its exit code."""


def verdict(faults, passed):
    if faults:
        print("FAIL:\n  " + "\n  ".join(faults))
        return 1
    print("PASS: " + passed)
    return 0
