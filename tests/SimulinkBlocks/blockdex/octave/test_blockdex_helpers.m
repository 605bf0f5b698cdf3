% The MATLAB helpers' case table of the block framework in GNU Octave: the
% helpers' own source built with mkoctfile into the probe MEX function.
ostrel_here = fileparts(mfilename('fullpath'));
addpath(fullfile(ostrel_here, '..', '..', '..', 'octave'));
ostrel_table_module = 'blockdex_helpers_probe';
ostrel_table_file = fullfile(ostrel_here, '..', 'data', 'helpers_probe.txt');
run_case_table;
