#!/usr/bin/env python3
"""The CI files of docs/ci.md and the Dockerfile, checked without Docker.

Without options: both YAML files of docs/ci.md parse as their services
read them; the Dockerfile starts from Debian bookworm; each of its and the
jobs' package installs names every package of scripts/setup.sh's plain
build, each known to Debian's archive; and each builds the tool with the
README's commands.

With --build (as root): the Dockerfile's steps carried out in a
copy-on-write root of this Debian machine, in a mount namespace of the
run's own (an overlay on /, so nothing reaches the machine's files); then
the image's command on a mounted folder, as `docker run -v DIR:/work`
would run it, and the jobs' package steps on a product of the test's own.
The root is the machine's own system, so an apt-get install there only
checks that what it names is installed; the image's package list is
checked against the archive by the first part.

Exit status 0 when everything holds, 1 naming each fault, 77 when the
build cannot be carried out here (not root, no overlay).
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
DOCKER_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def dockerfile_instructions(text):
    """(instruction, arguments) pairs, continuation lines joined."""
    instructions, pending = [], ""
    for line in text.splitlines():
        if not pending and (not line.strip() or line.lstrip().startswith("#")):
            continue
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        whole = (pending + line).strip()
        pending = ""
        name, _, arguments = whole.partition(" ")
        instructions.append((name.upper(), arguments.strip()))
    return instructions


def commands_of(script):
    """The simple commands of a shell text, as token lists."""
    commands = []
    for line in script.replace("\\\n", " ").splitlines():
        current = []
        for token in shlex.split(line, comments=True):
            if token in ("&&", "||", ";"):
                if current:
                    commands.append(current)
                current = []
            else:
                current.append(token)
        if current:
            commands.append(current)
    return commands


def installed_packages(commands):
    """The packages that the apt-get install commands name."""
    packages = []
    for command in commands:
        while command and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*=.*", command[0]):
            command = command[1:]
        if command[:1] == ["apt-get"] and "install" in command:
            after = command[command.index("install") + 1:]
            packages += [word for word in after if not word.startswith("-")]
    return packages


def setup_build_packages(source):
    match = re.search(r"^build_packages=\(([^)]*)\)", read(os.path.join(source, "scripts/setup.sh")), re.M)
    return match.group(1).split()


def readme_build_commands(source):
    """The tool's build and install commands as the README gives them."""
    spans = re.findall(r"`(cmake [^`]*)`", read(os.path.join(source, "README.md")))
    wanted = [span for span in spans if span.startswith(("cmake -S . -B build", "cmake --install build --prefix"))]
    return [command for span in wanted for command in commands_of(span)]


def follows_readme(readme, commands):
    """Faults: README commands that no command here starts with."""
    return [" ".join(c) for c in readme if not any(command[:len(c)] == c for command in commands)]


def check_packages(where, packages, build_packages, known):
    """Faults: packages of the build not installed, and names not known."""
    faults = []
    for package in build_packages:
        if package not in packages:
            faults.append(f"{where}: installs no {package}, which scripts/setup.sh's build needs")
    for package in packages:
        if package not in known:
            faults.append(f"{where}: {package} is not a package of this Debian release")
    return faults


def archive_packages(packages):
    """Which of these packages Debian's archive (as apt knows it) holds."""
    shown = subprocess.run(["apt-cache", "show", "--no-all-versions", *sorted(set(packages))],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return set(re.findall(r"^Package: (\S+)$", shown, re.M))


def ci_documents(source):
    import yaml  # python3-yaml

    blocks = re.findall(r"```yaml\n(.*?)```", read(os.path.join(source, "docs/ci.md")), re.S)
    return [yaml.safe_load(block) for block in blocks]


def workflow_jobs(documents):
    """(name, job, shell text) of the GitHub workflow and the GitLab jobs."""
    jobs = []
    for document in documents:
        if "jobs" in document:
            # YAML 1.1 reads the key `on` as true.
            if "on" not in document and True not in document:
                raise ValueError("the GitHub workflow has no `on`")
            for name, job in document["jobs"].items():
                steps = job["steps"]
                if not all("run" in step or "uses" in step for step in steps):
                    raise ValueError(f"a step of GitHub job {name} neither runs nor uses")
                jobs.append((f"GitHub job {name}", job, "\n".join(step["run"] for step in steps if "run" in step)))
        else:
            for name, job in document.items():
                if not isinstance(job, dict) or "script" not in job:
                    continue
                if "paths" not in job.get("artifacts", {}):
                    raise ValueError(f"GitLab job {name} publishes no artifact")
                lines = job.get("before_script", []) + job["script"]
                jobs.append((f"GitLab job {name}", job, "\n".join(lines)))
    return jobs


def static_checks(source):
    faults = []
    build_packages = setup_build_packages(source)
    readme = readme_build_commands(source)
    if len(readme) < 3:
        faults.append(f"README.md: the build and install commands were not found ({readme})")

    instructions = dockerfile_instructions(read(os.path.join(source, "Dockerfile")))
    if not instructions or instructions[0][0] != "FROM" or not re.fullmatch(r"debian:bookworm(-slim)?",
                                                                             instructions[0][1]):
        faults.append("Dockerfile: does not start from debian:bookworm")
    docker_commands = [c for name, arguments in instructions if name == "RUN" for c in commands_of(arguments)]
    docker_packages = installed_packages(docker_commands)
    faults += [f"Dockerfile: builds without `{c}`" for c in follows_readme(readme, docker_commands)]

    try:
        jobs = workflow_jobs(ci_documents(source))
    except Exception as error:  # a parse error or a file of the wrong shape
        jobs = []
        faults.append(f"docs/ci.md: {error}")
    job_packages = [installed_packages(commands_of(text)) for _, _, text in jobs]
    known = archive_packages(docker_packages + [p for packages in job_packages for p in packages])
    faults += check_packages("Dockerfile", docker_packages, build_packages, known)
    if faults and not jobs:
        return faults
    if len(jobs) < 2:
        faults.append(f"docs/ci.md: {len(jobs)} jobs found, one for GitHub and one for GitLab expected")
    for name, job, text in jobs:
        image = job.get("container", job.get("image", ""))
        if not str(image).startswith("debian:bookworm"):
            faults.append(f"docs/ci.md: {name} runs in {image!r}, not Debian bookworm")
        commands = commands_of(text)
        faults += check_packages(f"docs/ci.md: {name}", installed_packages(commands), build_packages, known)
        faults += [f"docs/ci.md: {name} builds without `{c}`" for c in follows_readme(readme, commands)]
        if not any(c[:2] == ["kalvenstoke-pack", "--check-package"] for c in commands):
            faults.append(f"docs/ci.md: {name} does not validate its package")
    return faults


# --- The Dockerfile's steps in a root of this machine ----------------------

APT_STAND_IN = """#!/bin/sh
# apt-get in a root that is this machine's own system: an install checks
# that what it names is installed; update reaches no archive.
case "$1" in
  update) exit 0 ;;
  install) shift ;;
  *) echo "apt-get $1: not carried out in this root" >&2; exit 1 ;;
esac
status=0
for package in "$@"; do
  case "$package" in -*) continue ;; esac
  dpkg-query -W -f='${Status}\\n' "$package" 2>/dev/null | grep -q "install ok installed" ||
    { echo "apt-get install: $package is not installed on this machine" >&2; status=1; }
done
exit $status
"""


def ignore_patterns(source):
    path = os.path.join(source, ".dockerignore")
    if not os.path.exists(path):
        return []
    patterns = []
    for line in read(path).splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        negated = line.startswith("!")
        pattern = line[1:] if negated else line
        expression, i = "", 0
        pattern = pattern.strip("/")
        while i < len(pattern):
            if pattern.startswith("**/", i):
                expression, i = expression + "(?:.*/)?", i + 3
            elif pattern.startswith("**", i):
                expression, i = expression + ".*", i + 2
            elif pattern[i] == "*":
                expression, i = expression + "[^/]*", i + 1
            elif pattern[i] == "?":
                expression, i = expression + "[^/]", i + 1
            else:
                expression, i = expression + re.escape(pattern[i]), i + 1
        patterns.append((re.compile(expression), negated))
    return patterns


def copy_context(source, destination):
    """COPY . DESTINATION: the build context less what .dockerignore names."""
    patterns = ignore_patterns(source)

    def ignored(relative):
        verdict = False
        for expression, negated in patterns:
            if expression.fullmatch(relative):
                verdict = not negated
        return verdict

    for folder, folders, files in os.walk(source):
        relative_folder = os.path.relpath(folder, source)
        relative_folder = "" if relative_folder == "." else relative_folder + "/"
        folders[:] = [f for f in folders if not ignored(relative_folder + f)]
        os.makedirs(os.path.join(destination, relative_folder), exist_ok=True)
        for name in files:
            if not ignored(relative_folder + name):
                shutil.copy2(os.path.join(folder, name), os.path.join(destination, relative_folder + name),
                             follow_symlinks=False)


def run(argv, **options):
    print("+", " ".join(argv), flush=True)
    return subprocess.run(argv, **options).returncode


def in_root(root, folder, command, environment, argv=()):
    """A shell command in the root, in `folder`, as a RUN or a docker run."""
    return run(["chroot", root, "/bin/sh", "-ec", f"cd {shlex.quote(folder)}\n{command}", "sh", *argv],
               env=environment)


def make_product(source, folder, version_variable=False):
    """The product of the checks: the first example, with its files, its
    version taken from -D VERSION where a job's command line gives one."""
    shutil.copytree(os.path.join(source, "examples/first"), folder)
    if version_variable:
        document = os.path.join(folder, "app.xml")
        text = read(document)
        with open(document, "w", encoding="utf-8") as f:
            f.write(re.sub(r"<VERSION>[^<]*</VERSION>", "<VERSION>${VERSION}</VERSION>", text, count=1))


def product_version(package):
    table = subprocess.run(["msiinfo", "export", package, "Property"], stdout=subprocess.PIPE, text=True).stdout
    match = re.search(r"^ProductVersion\t(.*)$", table, re.M)
    return match.group(1) if match else None


def build_in_root(source, scratch):
    faults = []
    layer = os.path.join(scratch, "layer")
    os.makedirs(layer)
    # A container without the right to mount (most CI runners) cannot make
    # the root: that is a skip, not a fault of the Dockerfile.
    if (run(["mount", "--make-rprivate", "/"]) != 0
            or run(["mount", "-t", "tmpfs", "-o", "size=8g", "kalvenstoke-steps", layer]) != 0):
        print("ci_files_test: no root of its own can be mounted here", file=sys.stderr)
        return None
    for part in ("upper", "work", "root"):
        os.makedirs(os.path.join(layer, part))
    root = os.path.join(layer, "root")
    if run(["mount", "-t", "overlay", "overlay", "-o",
            f"lowerdir=/,upperdir={layer}/upper,workdir={layer}/work", root]) != 0:
        print("ci_files_test: no overlay root can be made here", file=sys.stderr)
        return None
    for system_folder in ("proc", "dev", "sys"):
        run(["mount", "--rbind", "/" + system_folder, os.path.join(root, system_folder)], check=True)
    stand_in = os.path.join(root, "usr/local/sbin/apt-get")
    os.makedirs(os.path.dirname(stand_in), exist_ok=True)
    with open(stand_in, "w") as f:
        f.write(APT_STAND_IN)
    os.chmod(stand_in, 0o755)

    environment = {"PATH": DOCKER_PATH, "HOME": "/root", "JOBS": "4"}
    folder, command = "/", None
    for name, arguments in dockerfile_instructions(read(os.path.join(source, "Dockerfile"))):
        if name == "FROM":
            continue
        if name == "ARG":
            key, _, default = arguments.partition("=")
            environment.setdefault(key, default)
        elif name == "ENV":
            key, _, value = arguments.partition("=")
            environment[key] = value
        elif name == "WORKDIR":
            folder = os.path.join(folder, arguments)
            os.makedirs(root + folder, exist_ok=True)
        elif name == "COPY":
            parts = shlex.split(arguments)
            if parts[:-1] != ["."]:
                return faults + [f"Dockerfile: COPY {arguments}: only the whole context is carried out"]
            copy_context(source, root + os.path.join(folder, parts[-1]))
        elif name == "RUN":
            if in_root(root, folder, arguments, environment) != 0:
                return faults + [f"Dockerfile: RUN {arguments} failed"]
        elif name == "CMD":
            import json
            command = json.loads(arguments)
        else:
            return faults + [f"Dockerfile: {name} is not carried out by this test"]

    # docker run -v PRODUCT:/work image kalvenstoke-pack /work/app.xml, and
    # the image's own command.
    product = os.path.join(scratch, "product")
    make_product(source, product)
    run(["mount", "--bind", product, root + folder], check=True)
    if in_root(root, folder, 'exec "$@"', environment, ["kalvenstoke-pack", folder + "/app.xml"]) != 0:
        faults.append("the image's kalvenstoke-pack failed on the mounted folder")
    elif not os.path.exists(os.path.join(product, "app.msi")):
        faults.append("the image's kalvenstoke-pack left no app.msi in the mounted folder")
    elif in_root(root, folder, 'exec "$@"', environment, ["kalvenstoke-pack", "--check-package", "app.msi"]) != 0:
        faults.append("the image's package does not pass the check")
    if command is None or in_root(root, folder, 'exec "$@"', environment, command) != 0:
        faults.append(f"the image's command {command} failed")

    # The jobs' steps after the tool's install: the package of a product
    # checked out in a folder of its own.
    for name, job, _ in workflow_jobs(ci_documents(source)):
        checkout = os.path.join(scratch, "checkout-" + re.sub(r"\W", "-", name))
        make_product(source, checkout, version_variable=True)
        os.makedirs(root + "/checkout", exist_ok=True)
        run(["mount", "--bind", checkout, root + "/checkout"], check=True)
        job_environment = dict(environment, CI_PROJECT_DIR="/checkout")
        job_environment.update({k: str(v) for k, v in (job.get("env") or job.get("variables") or {}).items()})
        if "steps" in job:
            steps = [step["run"] for step in job["steps"] if "run" in step and "kalvenstoke-pack" in step["run"]]
        else:
            steps = ["\n".join(job["script"])]
        for step in steps:
            if in_root(root, "/checkout", step, job_environment) != 0:
                faults.append(f"docs/ci.md: {name}: its package steps failed")
        package = os.path.join(checkout, "dist/app.msi")
        if not os.path.exists(package):
            faults.append(f"docs/ci.md: {name}: no dist/app.msi published")
        elif product_version(package) != job_environment.get("PRODUCT_VERSION"):
            faults.append(f"docs/ci.md: {name}: the package's version is {product_version(package)}, "
                          f"not the job's PRODUCT_VERSION")
        run(["umount", root + "/checkout"], check=True)
    return faults


def main():
    source = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else ".")
    if "--build" in sys.argv and "--inside" not in sys.argv:
        if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("chroot"):
            print("ci_files_test: --build needs root, unshare and chroot; skipped", file=sys.stderr)
            return SKIP
        if subprocess.run(["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            print("ci_files_test: no mount namespace can be made here; skipped", file=sys.stderr)
            return SKIP
        # A mount namespace of its own: the mounts end with it.
        os.execvp("unshare", ["unshare", "--mount", "--fork", sys.executable, __file__, *sys.argv[1:], "--inside"])
    if "--build" in sys.argv:
        scratch = tempfile.mkdtemp(prefix="kalvenstoke-steps-")
        try:
            faults = build_in_root(source, scratch)
        finally:
            subprocess.run(["umount", "-R", os.path.join(scratch, "layer")], stderr=subprocess.DEVNULL)
            shutil.rmtree(scratch, ignore_errors=True)
        if faults is None:
            return SKIP
    else:
        faults = static_checks(source)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
