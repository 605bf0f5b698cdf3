
LIBRARY ieee;
LIBRARY work;
USE ieee.std_logic_1164.all;
USE ieee.std_logic_signed.all;
USE ieee.std_logic_arith.all;

ENTITY vgen IS
PORT (
      sysclk : IN STD_LOGIC;
      f : IN STD_LOGIC_VECTOR (32 DOWNTO 1);
      g : IN STD_LOGIC_VECTOR (32 DOWNTO 1);

      h : OUT STD_LOGIC_VECTOR (32 DOWNTO 1)
     );
END vgen;

ARCHITECTURE gen OF vgen IS



  signal fff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal gff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth001ff : STD_LOGIC_VECTOR (44 DOWNTO 1);
  signal synth001node : STD_LOGIC_VECTOR (44 DOWNTO 1);
  signal castx002ff : STD_LOGIC_VECTOR (44 DOWNTO 1);
  signal castx002node : STD_LOGIC_VECTOR (44 DOWNTO 1);
  signal castx003ff : STD_LOGIC_VECTOR (44 DOWNTO 1);
  signal castx003node : STD_LOGIC_VECTOR (44 DOWNTO 1);
  signal castx004ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal castx004node : STD_LOGIC_VECTOR (32 DOWNTO 1);

  component mulfp
  PORT (
        sysclk : IN STD_LOGIC;
        reset : IN STD_LOGIC;
        aa : IN STD_LOGIC_VECTOR (42 DOWNTO 1);
        aasat, aazip : IN STD_LOGIC;
        bb : IN STD_LOGIC_VECTOR (42 DOWNTO 1);
        bbsat, bbzip : IN STD_LOGIC;

        cc : OUT STD_LOGIC_VECTOR (42 DOWNTO 1);
        ccsat, cczip : OUT STD_LOGIC
       );
  end component;

  component castftox
  PORT (
        aa : IN STD_LOGIC_VECTOR (32 DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (42 DOWNTO 1);
        ccsat,cczip : OUT STD_LOGIC
       );
  end component;

  component castxtof
  PORT (
        sysclk : IN STD_LOGIC;
        reset : IN STD_LOGIC;
        aa : IN STD_LOGIC_VECTOR (42 DOWNTO 1);
        aasat,aazip : IN STD_LOGIC;

        cc : OUT STD_LOGIC_VECTOR (32 DOWNTO 1)
       );
  end component;

BEGIN

  paa: PROCESS (sysclk)
  BEGIN

    if (rising_edge(sysclk)) then

      fff <= f;
      gff <= g;

      synth001ff <= synth001node;
      castx002ff <= castx002node;
      castx003ff <= castx003node;
      castx004ff <= castx004node;

    end if;

  END PROCESS; 

  fpmul0: mulfp
  PORT MAP (sysclk=>sysclk,reset=>'0',
            aa=>castx002ff(42 DOWNTO 1),aasat=>castx002ff(43),aazip=>castx002ff(44),
            bb=>castx003ff(42 DOWNTO 1),bbsat=>castx003ff(43),bbzip=>castx003ff(44),
            cc=>synth001node(42 DOWNTO 1),ccsat=>synth001node(43),cczip=>synth001node(44));
  cast1: castftox
  PORT MAP (aa=>fff(32 DOWNTO 1),
            cc=>castx002node(42 DOWNTO 1),ccsat=>castx002node(43),cczip=>castx002node(44));
  cast2: castftox
  PORT MAP (aa=>gff(32 DOWNTO 1),
            cc=>castx003node(42 DOWNTO 1),ccsat=>castx003node(43),cczip=>castx003node(44));
  cast3: castxtof
  PORT MAP (sysclk=>sysclk,reset=>'0',
            aa=>synth001ff(42 DOWNTO 1),aasat=>synth001ff(43),aazip=>synth001ff(44),
            cc=>castx004node(32 DOWNTO 1));

 h <= castx004ff;

END gen;

