# Front door: `make` builds build/quill, `make run` runs the tour, `make test` runs every test
# (it needs GoogleTest), `make install` installs quill and its manual page, `make bench` times
# quill against tclsh, lua5.4 and python3.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# ON turns compiler warnings into errors; CI does so, a user's newer compiler should not fail
WERROR ?= OFF
# make install: quill goes to PREFIX/bin and its page to PREFIX/share/man/man1, below DESTDIR
PREFIX ?= /usr/local
DESTDIR ?=

# ON: an optimised build is compiled with a profile of small benchmark runs (bench/train.sh),
# which an instrumented build in $(BUILD)/instrumented records first; GCC only, so another
# compiler named by CXX turns it off
CXX_IS_GCC := $(shell $(CXX) --version 2>/dev/null | grep -q "Free Software Foundation" && echo yes)
PGO ?= $(if $(filter Debug,$(BUILD_TYPE)),OFF,$(if $(CXX_IS_GCC),ON,OFF))
PROFILE_DIR = $(abspath $(BUILD))/profile

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUILL_WERROR=$(WERROR) \
    -DQUILL_PROFILE=$(if $(filter ON,$(PGO)),use,off) -DQUILL_PROFILE_DIR=$(PROFILE_DIR) \
    $(CMAKE_FLAGS)

FUZZ_SECONDS ?= 300

# make bench: runs per implementation, workloads (comma-separated names or prefixes; empty for all),
# seconds before a run is stopped, address-space limit per run in MB (0 for none), binary measured.
RUNS ?= 3
ONLY ?=
TIMEOUT ?= 60
MEMLIMIT ?= 8192
QUILL ?= $(BUILD)/quill

.PHONY: all build profile run test install bench fuzz-build fuzz clean

all: build

build: profile
	$(CONFIGURE) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Records the profile afresh, so that it matches the sources the build compiles.
profile:
ifeq ($(PGO),ON)
	cmake -S . -B $(BUILD)/instrumented -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUILL_PROFILE=generate \
	    -DQUILL_PROFILE_DIR=$(PROFILE_DIR) $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD)/instrumented -j $(JOBS) --target quill
	rm -rf $(PROFILE_DIR)
	bench/train.sh $(abspath $(BUILD))/instrumented/quill
endif

run: build
	$(BUILD)/quill examples/tour.quill

# The tests stay configured in $(BUILD) afterwards, so a later `make` builds them too.
test: profile
	$(CONFIGURE) -DQUILL_TESTS=ON > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Prints a Markdown table; a slow, failing or wrong run is reported in it, never fails the target.
bench: build
	python3 bench/run.py --quill $(QUILL) --runs $(RUNS) --timeout $(TIMEOUT) --memlimit $(MEMLIMIT) \
	    --only "$(ONLY)"

# The fuzz targets, built with clang, libFuzzer and the sanitizers: the whole interpreter on a
# script, number text, and the tokenizer fed in chunks.
FUZZ_TARGETS = fuzzInterpret fuzzNumberText fuzzTokenizer
fuzz-build:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_SANITIZE=ON \
	    -DQUILL_FUZZ=ON -DQUILL_TESTS=OFF -DQUILL_WERROR=$(WERROR) > /dev/null
	cmake --build build-fuzz -j $(JOBS)

# Fuzzes each target for FUZZ_SECONDS, starting from the script tests, the examples and the seeds
# in fuzz/seeds (inputs that once crashed the interpreter, and index writes on empty, short,
# nested and shared lists, which the tests alone reach too rarely); the inputs it keeps go to
# build-fuzz/corpus/<target>, a crash to build-fuzz/. Paths are absolute: the interpreter's target
# runs in a temporary directory of its own. Leaks are looked for when the run ends, after the
# values kept in statics are gone, not after each input: a value holds its payload by a tagged
# pointer that the leak checker cannot follow while they live.
fuzz: fuzz-build
	for target in $(FUZZ_TARGETS); do \
	    mkdir -p build-fuzz/corpus/$$target && \
	    build-fuzz/$$target -dict=$(CURDIR)/fuzz/quill.dict -max_total_time=$(FUZZ_SECONDS) \
	        -timeout=30 -close_fd_mask=1 -artifact_prefix=$(CURDIR)/build-fuzz/ -detect_leaks=0 \
	        $(CURDIR)/build-fuzz/corpus/$$target $(CURDIR)/tests/script $(CURDIR)/examples \
	        $(CURDIR)/fuzz/seeds \
	        || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-passes build-sanitize build-fuzz
