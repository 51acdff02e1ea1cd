# make test: install what is missing, build (Debug, ASan+UBSan, warnings as errors), run ctest.
# make run:  build, prepare the default device and start the system on it.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: test run build deps format

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHOST_SANITIZE=ON -DHOST_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

test: build
	bash scripts/run-tests.sh $(BUILD) $(JOBS)

run: build
	bash scripts/run.sh $(BUILD) $(ARGS)

format:
	find host client platform transport dialer desktop setup wizard tests bench \
	    -name '*.cpp' -o -name '*.h' | xargs clang-format -i
