% The installed IP lookup's case table in GNU Octave: each case names its
% registry root with setenv.
ostrel_table_module = 'pdc_ostrel_mPndr_LocIp';
ostrel_table_file = fullfile(fileparts(mfilename('fullpath')), '..', 'SimulinkBlocks', 'mex', 'data', ...
                             'pdc_ostrel_mPndr_LocIp.txt');
run_mex_cases;
