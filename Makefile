# The two commands of the README: `make demo` records, `make test` tests.
JOBS ?= $(shell nproc)
BUILD := build
# Rebuilds of an unchanged file come from ccache where it is installed.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

PREFIX ?= /usr/local

.PHONY: setup configure build program test test-plain test-odr test-asan test-tsan demo install package format

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQC_WERROR=ON $(LAUNCHER)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

program: configure
	cmake --build $(BUILD) -j$(JOBS) --target QuilloryCapture

# The whole suite: the plain build (logic and desktop tests), every program
# linked once more to find names defined twice, then the logic tests under
# AddressSanitizer+UBSan and under ThreadSanitizer.
test: test-plain test-odr test-asan test-tsan

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# Only the links matter here: unoptimised and without debug information, the
# link-time optimisation costs least. The shipped program and its modules hold
# every backend, which the tests link in parts.
test-odr: setup
	cmake -S . -B $(BUILD)-odr -DCMAKE_BUILD_TYPE=None -DQC_WERROR=ON $(LAUNCHER) -DQC_ODR_CHECK=ON
	cmake --build $(BUILD)-odr -j$(JOBS) --target QuilloryCapture quillorycapture_program \
	  quillorycapture-media quillorycapture-audio quillorycapture-codecs

test-asan: setup
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DQC_WERROR=ON $(LAUNCHER) -DQC_DESKTOP=OFF \
	  -DQC_SANITIZE=address,undefined
	cmake --build $(BUILD)-asan -j$(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j$(JOBS)

test-tsan: setup
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQC_WERROR=ON $(LAUNCHER) -DQC_DESKTOP=OFF \
	  -DQC_SANITIZE=thread
	cmake --build $(BUILD)-tsan -j$(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(BUILD)-tsan --output-on-failure -j$(JOBS)

demo: program
	bash scripts/demo.sh $(BUILD)/QuilloryCapture

# The program, its man page and the protocol's schemas under $(PREFIX).
install: program
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files, in $(BUILD)/.
package: program
	cd $(BUILD) && cpack -G DEB

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
