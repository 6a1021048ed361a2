#!/usr/bin/python3
"""The Kubernetes recipe in deploy/kubernetes holds what running the headless miner there needs.

Reads the Job, its ConfigMap, the example Secret, the state claim and the Containerfile,
and checks that the Job mines one slice per index and ends at the first ticket:
Indexed, N pods for N slices (--shard-count = completions = parallelism), one succeeded
index enough, exit code 3 failing only its index, bad arguments failing the Job, other
failures retried per index, disruptions ignored; the node password only as a file from
the Secret, never on the command line; per-index state on the claim; whole CPUs as many
as --cores; not root. Then breaks each of those on a copy and expects the checks to say
so, so no check here passes by default.

Where a kubectl that knows these Job fields (1.31 or later) is on PATH, the Job also goes
through its typed decoding offline (`kubectl set env --local`), which drops any field
the API does not have: a misspelt field anywhere shows as missing afterwards.

Usage: kubernetes_job_test.py <deploy/kubernetes folder>. Debian's python3 with python3-yaml.
"""
import copy
import os
import re
import shutil
import subprocess
import sys

import yaml

from verdict import verdict

# The key under which Kubernetes keeps an object's desired state.
BODY = "spec"

VARIABLE = re.compile(r"\$\(([A-Za-z_][A-Za-z0-9_]*)\)")
FLAGS = {"--json", "--full-speed", "--no-broadcast", "--help"}  # options that take no value
# The contract's exit codes and what the Job must do on each; None is Kubernetes' own
# default (count the failure against the index's retries).
EXIT_ACTIONS = {2: "FailJob", 3: "FailIndex", 1: None, 4: None, 143: None}


def load(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as file:
        documents = [d for d in yaml.safe_load_all(file) if d is not None]
    if len(documents) != 1:
        raise SystemExit("%s: expected one document, found %d" % (name, len(documents)))
    return documents[0]


def options_of(args):
    """The miner's options as a dict; a repeated option keeps every value."""
    options = {}
    index = 0
    while index < len(args):
        arg = str(args[index])
        name, equals, value = arg.partition("=")
        if equals:
            options.setdefault(name, []).append(value)
        elif arg in FLAGS:
            options.setdefault(arg, []).append(None)
        else:
            options.setdefault(arg, []).append(args[index + 1] if index + 1 < len(args) else None)
            index += 1
        index += 1
    return options


def whole_cpus(quantity):
    """A CPU quantity ("2", 2, "2000m") as a count of whole CPUs, else None."""
    text = str(quantity)
    if text.endswith("m"):
        millis = int(text[:-1]) if text[:-1].isdigit() else -1
        return millis // 1000 if millis > 0 and millis % 1000 == 0 else None
    return int(text) if text.isdigit() and int(text) > 0 else None


def first_action(rules, container, code):
    """The action of the first podFailurePolicy rule that an exit `code` of `container` meets."""
    for rule in rules:
        on = rule.get("onExitCodes")
        if not on or on.get("containerName", container) != container:
            continue
        values = on.get("values", [])
        if (code in values) == (on.get("operator") == "In"):
            return rule.get("action")
    return None


def under(path, mount):
    return path.startswith(mount.rstrip("/") + "/")


class Checks:
    def __init__(self, job, config, secret, claim, containerfile):
        self.faults = []
        self.job, self.config, self.secret, self.claim = job, config, secret, claim
        self.containerfile = containerfile

    def expect(self, holds, fault):
        if not holds:
            self.faults.append(fault)

    def run(self):
        body = self.job.get(BODY) or {}
        pod = (body.get("template") or {}).get(BODY) or {}
        containers = pod.get("containers") or []
        self.expect(self.job.get("apiVersion") == "batch/v1" and self.job.get("kind") == "Job",
                    "the manifest is no batch/v1 Job")
        self.expect(len(containers) == 1, "the pod should run one container, the miner")
        container = containers[0] if containers else {}
        self.scale(body)
        self.failures(body, container.get("name"))
        self.expect(pod.get("restartPolicy") == "Never",
                    "restartPolicy must be Never (per-index backoff and the failure policy need it)")
        grace = pod.get("terminationGracePeriodSeconds")
        self.expect(isinstance(grace, int) and grace >= 30,
                    "terminationGracePeriodSeconds must leave the miner 30 s or more to save its state")
        self.not_root(pod, container)
        self.miner(body, pod, container)
        return self.faults

    def scale(self, body):
        completions = body.get("completions")
        self.expect(body.get("completionMode") == "Indexed", "completionMode must be Indexed")
        self.expect(isinstance(completions, int) and completions >= 1, "completions must be a count")
        self.expect(body.get("parallelism") == completions,
                    "parallelism must equal completions: every slice mines at once")
        rules = (body.get("successPolicy") or {}).get("rules") or []
        self.expect(any(r.get("succeededCount") == 1 and "succeededIndexes" not in r for r in rules),
                    "the successPolicy needs a rule succeededCount: 1 over all indexes")
        limit = body.get("backoffLimitPerIndex")
        self.expect(isinstance(limit, int) and limit >= 0, "backoffLimitPerIndex must be set")
        most = body.get("maxFailedIndexes")
        self.expect(isinstance(most, int) and isinstance(completions, int) and completions - 1 <= most <= completions,
                    "maxFailedIndexes must let every other index go on while one may still find the ticket")

    def failures(self, body, container):
        rules = (body.get("podFailurePolicy") or {}).get("rules") or []
        for code, action in EXIT_ACTIONS.items():
            found = first_action(rules, container, code)
            self.expect(found == action, "exit code %d of the miner meets action %s, not %s"
                        % (code, found or "none (retry)", action or "none (retry)"))
        ignored = [r for r in rules if r.get("action") == "Ignore"
                   and any(c.get("type") == "DisruptionTarget" for c in r.get("onPodConditions") or [])]
        self.expect(bool(ignored), "a DisruptionTarget pod condition must be ignored")

    def not_root(self, pod, container):
        context = dict(pod.get("securityContext") or {}, **(container.get("securityContext") or {}))
        self.expect(context.get("runAsNonRoot") is True, "runAsNonRoot must be true")
        self.expect(context.get("runAsUser", 1) != 0, "runAsUser must not be 0")
        self.expect(context.get("allowPrivilegeEscalation") is False, "allowPrivilegeEscalation must be false")

    def miner(self, body, pod, container):
        args = container.get("args") or []
        self.expect(all(isinstance(a, str) for a in args), "every argument must be a string (quote numbers)")
        command = container.get("command")
        self.expect(command is None or str(command[0]).endswith("quorix-mine"),
                    "the container must run quorix-mine")
        self.expect(command is not None or re.search(r"^ENTRYPOINT\s.*quorix-mine", self.containerfile, re.M),
                    "the image's ENTRYPOINT must be quorix-mine, as the Job gives only arguments")
        options = options_of(args)
        self.expect(not any(o == "--password" for o in options), "the password must never be an argument")
        self.expect("--json" in options, "--json: one JSON line per event in the log")
        self.expect("--node" in options, "--node must be given")
        self.expect("--shard" not in options, "--shard would give every index the same slice")
        self.expect(options.get("--shard-count") == [str(body.get("completions"))],
                    "--shard-count must equal completions")
        self.environment(args, container.get("env") or [])
        mounts = {m.get("mountPath"): m for m in container.get("volumeMounts") or []}
        volumes = {v.get("name"): v for v in pod.get("volumes") or []}
        self.password(options, mounts, volumes)
        self.state(options, mounts, volumes)
        self.cpus(options, container.get("resources") or {})

    def environment(self, args, env):
        names = {e.get("name") for e in env}
        for name in sorted({n for a in args for n in VARIABLE.findall(str(a))} - names):
            self.faults.append("$(%s) in the arguments names no variable of the container" % name)
        config_name = self.config.get("metadata", {}).get("name")
        for entry in env:
            ref = (entry.get("valueFrom") or {}).get("configMapKeyRef")
            if ref:
                self.expect(ref.get("name") == config_name and ref.get("key") in (self.config.get("data") or {}),
                            "%s reads %s/%s, which the ConfigMap does not hold"
                            % (entry.get("name"), ref.get("name"), ref.get("key")))
            self.expect(not ("PASSWORD" in str(entry.get("name")).upper() and "value" in entry),
                        "%s holds a password in plain text" % entry.get("name"))

    def password(self, options, mounts, volumes):
        files = options.get("--password-file") or []
        self.expect(len(files) == 1, "--password-file must be given once")
        path = files[0] if files else ""
        mount = next((m for p, m in mounts.items() if p and path and under(path, p)), None)
        secret = (volumes.get(mount.get("name")) or {}).get("secret") if mount else None
        self.expect(secret is not None, "--password-file must point into a mounted Secret volume")
        if not secret:
            return
        self.expect(mount.get("readOnly") is True, "the Secret is mounted read-only")
        self.expect(secret.get("secretName") == self.secret.get("metadata", {}).get("name"),
                    "the Secret volume names another Secret than the example")
        relative = path[len(mount["mountPath"].rstrip("/")) + 1:]
        items = secret.get("items")
        key = next((i.get("key") for i in items if i.get("path") == relative), None) if items else relative
        keys = set(self.secret.get("stringData") or {}) | set(self.secret.get("data") or {})
        self.expect(key in keys, "--password-file names %s, no key of the Secret" % relative)

    def state(self, options, mounts, volumes):
        paths = options.get("--state") or []
        path = paths[0] if paths else ""
        self.expect("$(JOB_COMPLETION_INDEX)" in path, "--state must be one file per index")
        mount = next((m for p, m in mounts.items() if p and path and under(path, p)), None)
        claim = (volumes.get(mount.get("name")) or {}).get("persistentVolumeClaim") if mount else None
        self.expect(claim is not None and not mount.get("readOnly"),
                    "--state must lie on a writable claim, to outlive the pod")
        self.expect(claim is None or claim.get("claimName") == self.claim.get("metadata", {}).get("name"),
                    "the state volume names another claim than the example")

    def cpus(self, options, resources):
        cores = options.get("--cores") or [None]
        requested = whole_cpus((resources.get("requests") or {}).get("cpu"))
        limited = whole_cpus((resources.get("limits") or {}).get("cpu"))
        self.expect(requested is not None and str(requested) == cores[0] and limited == requested,
                    "CPU request and limit must be whole CPUs, as many as --cores")


def faults_of(documents):
    return Checks(*copy.deepcopy(documents)).run()


def container_of(documents):
    return pod_of(documents)["containers"][0]


def body_of(documents):
    return documents[0][BODY]


def pod_of(documents):
    return body_of(documents)["template"][BODY]


def rules_of(documents):
    return body_of(documents)["podFailurePolicy"]["rules"]


def args_of(documents):
    return container_of(documents)["args"]


def replace_arg(option, value):
    def replace(documents):
        args = args_of(documents)
        args[args.index(option) + 1] = value
    return replace


def set_in(part, key, value):
    return lambda documents: part(documents).__setitem__(key, value)


def drop_rules(action):
    return lambda d: rules_of(d).__setitem__(slice(None), [r for r in rules_of(d) if r.get("action") != action])


def secret_volume(documents):
    return next(v for v in pod_of(documents)["volumes"] if "secret" in v)["secret"]


def resources(kind):
    return lambda documents: container_of(documents)["resources"][kind]


# Each breaks one promise of the recipe, and the check named by the fragment must see it.
BREAKAGES = [
    ("NonIndexed", "completionMode", set_in(body_of, "completionMode", "NonIndexed")),
    ("fewer pods than slices", "parallelism", set_in(body_of, "parallelism", 4)),
    ("every index must succeed", "successPolicy", lambda d: body_of(d).pop("successPolicy")),
    ("two successes needed", "successPolicy",
     lambda d: body_of(d)["successPolicy"]["rules"][0].__setitem__("succeededCount", 2)),
    ("no per-index backoff", "backoffLimitPerIndex", lambda d: body_of(d).pop("backoffLimitPerIndex")),
    ("one failed index ends the search", "maxFailedIndexes", set_in(body_of, "maxFailedIndexes", 0)),
    ("exit code 3 retried", "exit code 3", drop_rules("FailIndex")),
    ("bad arguments retried", "exit code 2", drop_rules("FailJob")),
    ("a catch-all rule first", "exit code 3", lambda d: rules_of(d).insert(0, {
        "action": "Count", "onExitCodes": {"operator": "NotIn", "values": [0]}})),
    ("every failure fails the index", "exit code 4", lambda d: rules_of(d).append({
        "action": "FailIndex", "onExitCodes": {"operator": "NotIn", "values": [0]}})),
    ("disruptions counted", "DisruptionTarget", drop_rules("Ignore")),
    ("restarted in place", "restartPolicy", set_in(pod_of, "restartPolicy", "OnFailure")),
    ("no grace to save", "terminationGracePeriodSeconds", set_in(pod_of, "terminationGracePeriodSeconds", 1)),
    ("runs as root", "runAsUser", lambda d: pod_of(d)["securityContext"].__setitem__("runAsUser", 0)),
    ("password on the command line", "never be an argument", lambda d: args_of(d).extend(["--password", "hunter2"])),
    ("password as --password=", "never be an argument", lambda d: args_of(d).append("--password=hunter2")),
    ("password in a plain variable", "plain text", lambda d: container_of(d)["env"].append(
        {"name": "QUORIX_NODE_PASSWORD", "value": "hunter2"})),
    ("password file off the Secret", "Secret volume", replace_arg("--password-file", "/etc/quorix/password")),
    ("password file of no key", "no key", replace_arg("--password-file", "/run/secrets/quorix/passwd")),
    ("another Secret", "another Secret", lambda d: secret_volume(d).__setitem__("secretName", "other")),
    ("shard count off completions", "--shard-count", replace_arg("--shard-count", "4")),
    ("a fixed shard", "same slice", lambda d: args_of(d).extend(["--shard", "0/8"])),
    ("shard count unquoted", "string", replace_arg("--shard-count", 8)),
    ("one state file for all", "one file per index", replace_arg("--state", "/state/shard.json")),
    ("state in the pod only", "outlive the pod", replace_arg("--state", "/tmp/shard-$(JOB_COMPLETION_INDEX).json")),
    ("no --json", "--json", lambda d: args_of(d).remove("--json")),
    ("a variable misspelt", "QUORIX_CONTNT", replace_arg("--content", "$(QUORIX_CONTNT)")),
    ("a ConfigMap key missing", "does not hold", lambda d: d[1]["data"].pop("difficulty")),
    ("CPUs off --cores", "--cores", replace_arg("--cores", "4")),
    ("a fraction of a CPU", "--cores", set_in(resources("requests"), "cpu", "1500m")),
    ("limit above the request", "--cores", set_in(resources("limits"), "cpu", "3")),
    ("another program", "run quorix-mine", lambda d: container_of(d).__setitem__("command", ["sh", "-c"])),
]


def key_paths(value, prefix=""):
    if isinstance(value, dict):
        return {p for k, v in value.items() for p in key_paths(v, prefix + "/" + str(k))} | {prefix}
    if isinstance(value, list):
        return {p for i, v in enumerate(value) for p in key_paths(v, "%s[%d]" % (prefix, i))} | {prefix}
    return {prefix}


def kubectl_drops(folder, job):
    """Key paths of the Job that kubectl's typed decoding drops; None when no fit kubectl."""
    kubectl = shutil.which("kubectl")
    if not kubectl:
        return None
    path = os.path.join(folder, "quorix-mine-job.yaml")
    probe = subprocess.run([kubectl, "set", "env", "--local", "-f", path, "-o", "yaml", "QUORIX_PROBE=1"],
                           capture_output=True, text=True, timeout=60)
    if probe.returncode != 0:
        return ["kubectl could not read the Job: " + probe.stderr.strip()]
    decoded = yaml.safe_load(probe.stdout)
    known = {f"/{BODY}/successPolicy", f"/{BODY}/backoffLimitPerIndex"} & key_paths(decoded)
    if len(known) < 2:
        return None  # older than the fields: it cannot tell a misspelling from a new field
    return sorted(key_paths(job) - key_paths(decoded))


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    documents = [load(folder, name) for name in
                 ("quorix-mine-job.yaml", "quorix-mine-config.yaml", "node-password.example.yaml", "state-claim.yaml")]
    with open(os.path.join(folder, "Containerfile"), encoding="utf-8") as file:
        documents.append(file.read())
    faults = ["the recipe: " + f for f in faults_of(documents)]
    for name, fragment, breakage in BREAKAGES:
        broken = copy.deepcopy(documents)
        breakage(broken)
        if not any(fragment in f for f in faults_of(broken)):
            faults.append("no check saw the recipe broken: %s (%s)" % (name, fragment))
    dropped = kubectl_drops(folder, documents[0])
    if dropped is None:
        print("kubectl 1.31 or later not found: the fields' names were not checked against the API")
    else:
        faults.extend("kubectl's Job has no field " + p for p in dropped)
    return verdict(faults, "the Job holds its policies, and each of %d breakages is seen" % len(BREAKAGES))


if __name__ == "__main__":
    sys.exit(main())
