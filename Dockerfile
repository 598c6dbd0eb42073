# Kalvenstoke built from this source tree on Debian bookworm, to run on a
# folder mounted at /work (docs/ci.md):
#   docker build -t kalvenstoke .
#   docker run --rm --user "$(id -u):$(id -g)" -v "$PWD:/work" kalvenstoke kalvenstoke-pack /work/app.xml
# A document's relative LOCALPATHs count from the working folder, /work.
FROM debian:bookworm-slim

# The packages of a plain build, as scripts/setup.sh installs them.
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      g++ cmake make pkg-config patch libgcab-dev libxml2-dev libglib2.0-dev libgsf-1-dev zlib1g-dev msitools \
 && rm -rf /var/lib/apt/lists/*

COPY . /src/kalvenstoke
WORKDIR /src/kalvenstoke
# docker build --build-arg JOBS=$(nproc) on a machine of one's own.
ARG JOBS=4
RUN cmake -S . -B build -DKALVENSTOKE_TESTS=OFF \
 && cmake --build build -j"$JOBS" \
 && cmake --install build --prefix /usr/local \
 && rm -rf build

WORKDIR /work
CMD ["kalvenstoke-pack", "--help"]
